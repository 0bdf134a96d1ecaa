/*
 * Takes one snapshot of the system's page-file records into a heap block and walks it record by
 * record. take() must succeed before next() yields anything; it fills the block and sets the
 * cursor to its start, and restart() allows another pass without asking Windows again. The names
 * handed out point into that block, so they last only until the next take() or the end of the
 * PageFileAnswer.
 */
#include "sysinfo/machine/page_files.h"

#include <cstring>

#include "platform/win_api.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// A few page files with their paths fit the first block; each retry doubles
// it. Windows allows 16 page files, so the last size is never needed.
constexpr std::uint32_t kFirstAnswerBytes = 1024;
// Eight asks go from 1024 bytes up to 1024 * 2^7 = 131072.
constexpr int kMostAsks = 8;

template <class T>
T readAt(const unsigned char* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// The Win32 form of an NT path to a file: "\??\C:\pagefile.sys" is
// "C:\pagefile.sys".
void dropNtPrefix(PageFile& file) {
    static constexpr char16_t kPrefix[] = u"\\??\\";
    constexpr std::int32_t kPrefixUnits = 4;
    // A name that next() refused has 0 units, so it returns here before its null pointer is read.
    if (file.nameUnits < kPrefixUnits ||
        std::memcmp(file.name, kPrefix, kPrefixUnits * sizeof(char16_t)) != 0) {
        return;
    }
    file.name += kPrefixUnits;
    file.nameUnits -= kPrefixUnits;
}

}  // namespace

PageFileAnswer::Outcome PageFileAnswer::take() {
    const auto informationClass =
        static_cast<SYSTEM_INFORMATION_CLASS>(win::kSystemPageFileInformation);
    std::uint32_t bytes = kFirstAnswerBytes;
    for (int ask = 0; ask < kMostAsks; ++ask, bytes *= 2) {
        block_ = HeapArray<unsigned char>(bytes);
        if (!block_) return Outcome::OutOfMemory;
        ULONG written = 0;
        const NTSTATUS status =
            NtQuerySystemInformation(informationClass, block_.get(), bytes, &written);
        if (status == win::kStatusInfoLengthMismatch) continue;
        if (status == win::kStatusInvalidInfoClass) return Outcome::Unknown;
        if (!win::ntSucceeded(status)) {
            SetLastError(RtlNtStatusToDosError(status));
            reportSystemError(u"NtQuerySystemInformation (page files)");
            return Outcome::Failed;
        }
        // The reported length is held to the block's size, since next() checks offsets and names
        // against bytes_.
        bytes_ = written < bytes ? written : bytes;  // 0: no page file
        restart();
        return Outcome::Read;
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    reportSystemError(u"NtQuerySystemInformation (page files)");
    return Outcome::Failed;
}

bool PageFileAnswer::next(PageFile& file) {
    // at_ is compared with bytes_ before the subtraction, which is unsigned and would wrap to a
    // huge remainder.
    if (done_ || at_ > bytes_ || bytes_ - at_ < win::kPageFileRecordBytes) return false;
    const unsigned char* record = block_.get() + at_;
    const auto nextOffset = readAt<std::uint32_t>(record, 0);
    file.totalPages = readAt<std::uint32_t>(record, 4);
    file.usedPages = readAt<std::uint32_t>(record, 8);
    file.peakPages = readAt<std::uint32_t>(record, 12);
    if (file.usedPages > file.totalPages) file.usedPages = file.totalPages;
    const auto nameBytes = readAt<std::uint16_t>(record, 16);
    const auto nameAddress = readAt<std::uintptr_t>(record, 24);
    const auto first = reinterpret_cast<std::uintptr_t>(block_.get());
    // Tested by subtraction so that no sum of address and length can overflow. With bytes_ at 200
    // and a name starting 160 bytes in, a length of 40 passes and 42 does not.
    const bool nameInside = nameAddress >= first && nameAddress - first <= bytes_ &&
                            nameBytes <= bytes_ - (nameAddress - first) && nameBytes % 2 == 0 &&
                            nameAddress % alignof(char16_t) == 0;
    file.name = nameInside ? reinterpret_cast<const char16_t*>(nameAddress) : nullptr;
    file.nameUnits = nameInside ? nameBytes / 2 : 0;
    dropNtPrefix(file);
    // An offset that does not move on would walk the same record forever.
    if (nextOffset < win::kPageFileRecordBytes || nextOffset > bytes_ - at_) {
        done_ = true;
    } else {
        at_ += nextOffset;
    }
    return true;
}

}  // namespace ludra
