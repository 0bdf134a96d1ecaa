// Native tests only: what the fake Windows answers, beyond Tool Help, about
// the processes of the described machine (fake_machine.h): the system-wide
// process answer of NtQuerySystemInformation, and through a process handle
// its image path, whether it has ended (GetExitCodeProcess), its basic
// information and memory (the PEB, its process parameters and the command
// line they point to), the command line class, whether it is critical, its
// times (GetProcessTimes, read when asked: a test that gives the id to
// another process meanwhile changes the creation time), and its token's user
// with the account names of the SIDs.
//
// The processes themselves are Machine::processes, in that order; their id,
// parent, image name (exeFile) and thread count come from there, the rest
// from `details` here, by process id (a process not there gets the
// defaults). Each call can be made to fail (fault_points.h); an NTSTATUS
// call made to fail with a Win32 error answers the status Windows maps to it.
// A query through a process handle checks it with queryableProcess()
// (fake_processes.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

// S-1-5-18, the local system account, which a process without a described
// user runs as.
inline const std::vector<unsigned char> kLocalSystemSid = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};

struct FakeProcessDetails {
    // In the system answer.
    DWORD sessionId = 0;
    DWORD handleCount = 0;
    std::uint64_t workingSetBytes = 0;
    std::uint64_t peakWorkingSetBytes = 0;
    std::uint64_t pagefileUsageBytes = 0;
    std::uint64_t privatePageCount = 0;  // 0 under Wine; the library reads PagefileUsage
    std::int64_t kernelTime = 0;         // 100 ns units
    std::int64_t userTime = 0;
    std::int64_t creationTime = 0;  // 100 ns units since 1601
    // Bytes transferred since the process started (0 under Wine).
    std::uint64_t readTransferBytes = 0;
    std::uint64_t writeTransferBytes = 0;
    std::uint64_t otherTransferBytes = 0;

    // QueryFullProcessImageNameW: fails with imagePathError when not 0, and
    // with ERROR_ACCESS_DENIED when no path is described.
    std::u16string imagePath;
    DWORD imagePathError = 0;

    // Ended since the system answer: GetExitCodeProcess gives exitCode
    // instead of STILL_ACTIVE, and GetProcessTimes the exit time (exitTime,
    // or the creation time when none is described). A process ended through
    // the fake (fake_process_end.h) gets both.
    bool ended = false;
    std::int64_t exitTime = 0;
    DWORD exitCode = 0;

    // What NtQueryInformationProcess(ProcessBreakOnTermination) tells: a
    // critical process, whose end stops Windows (queryStatus, when not 0,
    // is answered instead).
    bool critical = false;

    // The command line, given by the command line class or read through the
    // PEB. queryStatus, when not 0, is what NtQueryInformationProcess
    // answers for this process; readMemoryError fails every memory read;
    // noPeb gives a PEB address of 0, noParameters a PEB without process
    // parameters; commandLineBytes, when set, is the length the parameters
    // claim instead of the real one; commandLineAddress, when set, where they
    // say its characters are (an address outside the process's regions fails
    // with ERROR_NOACCESS, as one the process does not have). shortReads:
    // every memory read succeeds with half the bytes asked for.
    std::u16string commandLine;
    NTSTATUS queryStatus = 0;
    DWORD readMemoryError = 0;
    bool noPeb = false;
    bool noParameters = false;
    std::optional<USHORT> commandLineBytes;
    std::optional<std::uintptr_t> commandLineAddress;
    bool shortReads = false;

    // The token: OpenProcessToken fails with tokenError when not 0,
    // GetTokenInformation with tokenInformationError.
    std::vector<unsigned char> userSid = kLocalSystemSid;
    DWORD tokenError = 0;
    DWORD tokenInformationError = 0;
};

// LookupAccountSidW's answer for one SID: its names, or lookupError.
struct FakeAccount {
    std::vector<unsigned char> sid;
    std::u16string domain;
    std::u16string user;
    DWORD lookupError = 0;
};

struct ProcessDetailsState {
    std::map<DWORD, FakeProcessDetails> processes;  // by process id
    // Looked up by SID; a SID not here fails with ERROR_NONE_MAPPED.
    std::vector<FakeAccount> accounts = {{kLocalSystemSid, u"NT AUTHORITY", u"SYSTEM"}};
    // Windows 8.1 and later know the command line class; Wine 8 does not.
    // Asked with too little room, it answers tooSmallStatus (Windows gives a
    // length mismatch; a Windows may also answer "buffer too small").
    bool knowsCommandLineClass = false;
    NTSTATUS tooSmallStatus = static_cast<NTSTATUS>(0xC0000004);
    // The class's answer ends with the last character, without a terminator.
    bool classAnswerUnterminated = false;
    // Windows knows ProcessBreakOnTermination; Wine 8 answers
    // STATUS_INVALID_INFO_CLASS for it, for every process.
    bool knowsBreakOnTerminationClass = true;
    // The same of ThreadBreakOnTermination, for a thread (fake_threads.cpp);
    // Wine 8 answers threadClassStatus instead when this is false.
    bool knowsThreadBreakOnTerminationClass = true;
    NTSTATUS threadClassStatus = static_cast<NTSTATUS>(0xC0000003);

    // The system answer needs (and writes, zeroed) answerPadding bytes
    // beyond its entries, a larger machine's, and after each answer "too
    // small" paddingGrowth more: processes starting between two calls.
    ULONG answerPadding = 0;
    ULONG paddingGrowth = 0;
    // Called on every answer written into the caller's block (with what the
    // answer says it wrote), to make it malformed.
    std::function<void(unsigned char* block, ULONG written)> tamper;
    // The size of every block the system answer was asked into, in order.
    std::vector<ULONG> systemQuerySizes;

    // Raw answers, for the fuzz targets that hand the parsers answers no
    // description could make: when set, each answers its call in place of
    // the described processes, once the call's fault point and handle were
    // checked. The process answer gets the id the handle was opened on (the
    // current process's for GetCurrentProcess()); the memory answer the
    // address and size ReadProcessMemory was asked for, and sets the last
    // error itself when it answers FALSE.
    std::function<NTSTATUS(unsigned char* block, ULONG length, ULONG* returnLength)>
        rawSystemAnswer;
    std::function<NTSTATUS(DWORD processId, int informationClass, unsigned char* block,
                           ULONG length, ULONG* returnLength)>
        rawProcessAnswer;
    std::function<BOOL(DWORD processId, std::uintptr_t address, unsigned char* buffer, SIZE_T size,
                       SIZE_T* read)>
        rawMemory;
};

// The details of process `id`, made with the defaults when not there yet.
FakeProcessDetails& detailsOf(DWORD id);

}  // namespace fakewin
