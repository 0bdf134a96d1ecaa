// Reads the export and import tables of a 64-bit PE file from disk: what a
// loader would bind to, without loading it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ludra::testing {

struct PeImage {
    bool is64BitDll = false;
    std::string exportedModuleName;       // the name the export table gives the DLL
    std::uint32_t exportedFunctions = 0;  // entries of the export address table
    std::vector<std::string> exportNames;
    std::vector<std::string> importedDlls;  // ordinary and delay-loaded imports
};

namespace pe_detail {

class FileView {
public:
    explicit FileView(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

    // A T read at a file offset; nothing when it would run past the end.
    template <typename T>
    std::optional<T> at(std::size_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    // A zero-terminated name at a file offset (cut at the end of the file).
    std::string nameAt(std::size_t offset) const {
        std::string name;
        while (offset < bytes_.size() && bytes_[offset] != '\0') name += bytes_[offset++];
        return name;
    }

private:
    std::vector<char> bytes_;
};

class Sections {
public:
    void add(const IMAGE_SECTION_HEADER& section) { sections_.push_back(section); }

    // The file offset of a relative virtual address, or nothing when no
    // section holds it.
    std::optional<std::size_t> offsetOf(std::uint32_t rva) const {
        for (const IMAGE_SECTION_HEADER& s : sections_) {
            const std::uint32_t size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size) {
                return std::size_t{s.PointerToRawData} + (rva - s.VirtualAddress);
            }
        }
        return std::nullopt;
    }

private:
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

inline void readExports(const FileView& file, const Sections& sections,
                        const IMAGE_DATA_DIRECTORY& directory, PeImage& image) {
    if (directory.VirtualAddress == 0) return;
    const auto offset = sections.offsetOf(directory.VirtualAddress);
    const auto exports = offset ? file.at<IMAGE_EXPORT_DIRECTORY>(*offset) : std::nullopt;
    if (!exports) return;
    if (const auto name = sections.offsetOf(exports->Name)) {
        image.exportedModuleName = file.nameAt(*name);
    }
    image.exportedFunctions = exports->NumberOfFunctions;
    const auto names = sections.offsetOf(exports->AddressOfNames);
    for (std::uint32_t i = 0; names && i < exports->NumberOfNames; ++i) {
        const auto nameRva = file.at<std::uint32_t>(*names + 4 * std::size_t{i});
        const auto name = nameRva ? sections.offsetOf(*nameRva) : std::nullopt;
        image.exportNames.push_back(name ? file.nameAt(*name) : "<unreadable>");
    }
}

// Both import tables are arrays of fixed-size descriptors ending in a zero
// one; NameOf gives a descriptor's DLL name RVA.
template <typename Descriptor, typename NameOf>
void readImports(const FileView& file, const Sections& sections,
                 const IMAGE_DATA_DIRECTORY& directory, NameOf nameOf, PeImage& image) {
    if (directory.VirtualAddress == 0) return;
    const auto start = sections.offsetOf(directory.VirtualAddress);
    for (std::size_t at = start.value_or(0); start; at += sizeof(Descriptor)) {
        const auto descriptor = file.at<Descriptor>(at);
        if (!descriptor || nameOf(*descriptor) == 0) break;
        const auto name = sections.offsetOf(nameOf(*descriptor));
        image.importedDlls.push_back(name ? file.nameAt(*name) : "<unreadable>");
    }
}

}  // namespace pe_detail

// The image in `path`, or nothing when it is not a readable PE32+ file.
inline std::optional<PeImage> readPeImage(const std::filesystem::path& path) {
    using namespace pe_detail;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const FileView file{std::vector<char>(std::istreambuf_iterator<char>(in), {})};

    const auto dos = file.at<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
    const auto nt = file.at<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        return std::nullopt;
    }

    Sections sections;
    const std::size_t firstSection = static_cast<std::size_t>(dos->e_lfanew) +
                                     offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                     nt->FileHeader.SizeOfOptionalHeader;
    for (std::size_t i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const auto section =
            file.at<IMAGE_SECTION_HEADER>(firstSection + i * sizeof(IMAGE_SECTION_HEADER));
        if (!section) return std::nullopt;
        sections.add(*section);
    }

    PeImage image;
    image.is64BitDll = nt->FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64 &&
                       (nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0;
    const auto& directories = nt->OptionalHeader.DataDirectory;
    const auto directory = [&](unsigned index) {
        return index < nt->OptionalHeader.NumberOfRvaAndSizes ? directories[index]
                                                              : IMAGE_DATA_DIRECTORY{};
    };
    readExports(file, sections, directory(IMAGE_DIRECTORY_ENTRY_EXPORT), image);
    readImports<IMAGE_IMPORT_DESCRIPTOR>(
        file, sections, directory(IMAGE_DIRECTORY_ENTRY_IMPORT),
        [](const IMAGE_IMPORT_DESCRIPTOR& d) { return d.Name; }, image);
    readImports<IMAGE_DELAYLOAD_DESCRIPTOR>(
        file, sections, directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT),
        [](const IMAGE_DELAYLOAD_DESCRIPTOR& d) { return d.DllNameRVA; }, image);
    return image;
}

}  // namespace ludra::testing
