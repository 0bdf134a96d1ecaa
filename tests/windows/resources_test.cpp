// The resources of the real LUDRA.dll as Windows finds them: the bitmap the
// host shows, the manifest of a DLL, the version Windows shows in the file's
// properties, and every resource in English (United Kingdom).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ludra_version.h"  // generated from the project version
#include "tests/windows/ludra_dll.h"

namespace ludra::testing {
namespace {

// A Windows language id keeps the sublanguage above bit 10 and the primary language below it:
// English is 0x09 and United Kingdom is 2, so 2 << 10 | 0x09 gives 0x0809.
constexpr WORD kEnglishUnitedKingdom = 0x0809;
constexpr int kBitmapId = 1;
constexpr int kDllManifestId = 2;  // ISOLATIONAWARE_MANIFEST_RESOURCE_ID
// A program carries its own manifest under id 1, a DLL under id 2. The tests ask the DLL for both
// ids and expect nothing under this one.
constexpr int kExecutableManifestId = 1;
constexpr std::size_t kBitmapSide = 16;
constexpr DWORD kPaletteColours = 108;

// Returns null when the DLL is not loaded. GetModuleHandleW adds no reference to the module, so
// the caller must not free the handle.
HMODULE ludraModule() {
    ludraProc();  // loads the DLL once per process
    return GetModuleHandleW(L"LUDRA.dll");
}

// The bytes of a resource, or nothing when the module lacks it.
std::optional<std::string_view> resourceBytes(HMODULE module, LPCWSTR type, int id) {
    // A null module would make FindResourceW search the test program itself, so callers assert on
    // the handle first.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return std::nullopt;
    // The view points into the mapped module and copies nothing, so it must not be read after that
    // module is freed.
    return std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found));
}

// The handle is fetched while the fixture is constructed, before SetUp. A fatal failure in SetUp
// keeps the test body from running with a null module.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(module, nullptr) << "LUDRA.dll did not load"; }
    HMODULE module = ludraModule();
};

// --- Bitmap 1 -------------------------------------------------------------

struct Bitmap {
    BITMAPINFOHEADER header;
    std::vector<RGBQUAD> palette;
    // Stays empty when the header is not the expected one or the bytes end too early, so check its
    // size before indexing.
    std::vector<std::vector<RGBQUAD>> rows;  // top row first
};

// Has three outcomes: nothing when the bytes cannot hold a header, a header with empty rows when
// the format or length does not fit, and otherwise the whole picture. A bitmap resource starts at
// the BITMAPINFOHEADER, with no file header before it.
std::optional<Bitmap> readBitmap(std::string_view bytes) {
    Bitmap bitmap{};
    if (bytes.size() < sizeof bitmap.header) return std::nullopt;
    std::memcpy(&bitmap.header, bytes.data(), sizeof bitmap.header);
    const BITMAPINFOHEADER& h = bitmap.header;
    // The limit of 256 colours keeps the palette size below small and the resize bounded. A
    // negative height, which marks a top-down bitmap, turns into a huge unsigned number in this
    // comparison and is refused too, so the row order further down can rely on bottom-up storage.
    if (h.biSize != sizeof h || h.biBitCount != 8 || h.biWidth != kBitmapSide ||
        h.biHeight != kBitmapSide || h.biClrUsed == 0 || h.biClrUsed > 256) {
        return bitmap;  // the header alone, for the caller to report
    }
    const std::size_t paletteBytes = 4 * std::size_t(h.biClrUsed);
    // This length check must come before the copy and the pixel loop, which read without further
    // checks. For 108 colours it asks for 40 + 432 + 256 = 728 bytes.
    if (bytes.size() < sizeof h + paletteBytes + kBitmapSide * kBitmapSide) return bitmap;
    bitmap.palette.resize(h.biClrUsed);
    std::memcpy(bitmap.palette.data(), bytes.data() + sizeof h, paletteBytes);
    const auto* pixels =
        reinterpret_cast<const unsigned char*>(bytes.data()) + sizeof h + paletteBytes;
    for (std::size_t y = 0; y < kBitmapSide; ++y) {
        std::vector<RGBQUAD> row;
        // Row 0 of the result is the last one stored: (16 - 1 - 0) * 16 = byte 240 of the pixels.
        // Rows in a bitmap are padded to four bytes, and 16 one-byte pixels need no padding.
        const unsigned char* stored = pixels + (kBitmapSide - 1 - y) * kBitmapSide;  // bottom-up
        for (std::size_t x = 0; x < kBitmapSide; ++x) {
            // An index past the palette does not read outside the vector. RGBQUAD lists blue,
            // green, red, so the substitute is red 3, green 2, blue 1, which counts as neither
            // grey nor pale blue.
            row.push_back(stored[x] < bitmap.palette.size() ? bitmap.palette[stored[x]]
                                                            : RGBQUAD{1, 2, 3, 4});
        }
        bitmap.rows.push_back(std::move(row));
    }
    return bitmap;
}

// The three parts must be equal and lie between 49 and 207, which leaves out black and white. A
// colour such as 50, 50, 50 passes both this check and isDark.
bool isGrey(const RGBQUAD& c) {
    return c.rgbRed == c.rgbGreen && c.rgbGreen == c.rgbBlue && c.rgbRed > 48 && c.rgbRed < 208;
}
// Green plays no part. With red 200, blue 225 passes, since it is above both 224 and 200 + 24. The
// sum is an int, so a red of 240 gives 264 and does not wrap round.
bool isPaleBlue(const RGBQUAD& c) {
    return c.rgbBlue > 224 && c.rgbBlue > c.rgbRed + 24 && c.rgbRed > 160;
}
bool isDark(const RGBQUAD& c) {
    return c.rgbRed < 64 && c.rgbGreen < 64 && c.rgbBlue < 64;
}
// Leaves out rgbReserved, which is no part of the visible colour.
bool sameColour(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

TEST_F(Resources, BitmapIs16By16With8BitsAnd108Colours) {
    const auto bytes = resourceBytes(module, RT_BITMAP, kBitmapId);
    ASSERT_TRUE(bytes.has_value());
    const auto bitmap = readBitmap(*bytes);
    ASSERT_TRUE(bitmap.has_value());
    // readBitmap hands back the header even when it refuses the format, so a wrong width or depth
    // shows here with its actual value.
    EXPECT_EQ(bitmap->header.biWidth, 16);
    EXPECT_EQ(bitmap->header.biHeight, 16);
    EXPECT_EQ(bitmap->header.biPlanes, 1);
    EXPECT_EQ(bitmap->header.biBitCount, 8);
    EXPECT_EQ(bitmap->header.biCompression, DWORD{BI_RGB});
    EXPECT_EQ(bitmap->header.biClrUsed, kPaletteColours);
    // The exact size, 40 + 4 * 108 + 16 * 16 = 728 bytes, also rules out stray bytes after the
    // pixels.
    EXPECT_EQ(bytes->size(), sizeof(BITMAPINFOHEADER) + 4 * kPaletteColours + 16 * 16);
}

// The picture in outline: a grey frame round a pale blue square, a grey
// arrow in the left half and a dark letter in the right half.
TEST_F(Resources, BitmapShowsAnArrowAtALetterOnAFramedPaleBlueSquare) {
    const auto bytes = resourceBytes(module, RT_BITMAP, kBitmapId);
    ASSERT_TRUE(bytes.has_value());
    const auto bitmap = readBitmap(*bytes);
    ASSERT_TRUE(bitmap.has_value());
    // Stops the test when readBitmap returned only a header, because the checks below index rows
    // directly.
    ASSERT_EQ(bitmap->rows.size(), kBitmapSide);
    const auto& rows = bitmap->rows;

    const RGBQUAD frame = rows[0][0];
    EXPECT_TRUE(isGrey(frame));
    // Each step checks one pixel on each of the four sides against the top left corner, so a grey
    // that differs slightly from it also breaks the frame.
    for (std::size_t i = 0; i < kBitmapSide; ++i) {
        EXPECT_TRUE(sameColour(rows[0][i], frame) && sameColour(rows[15][i], frame) &&
                    sameColour(rows[i][0], frame) && sameColour(rows[i][15], frame))
            << "frame broken at " << i;
    }
    EXPECT_TRUE(isPaleBlue(rows[1][1]));
    EXPECT_TRUE(isPaleBlue(rows[14][14]));

    int arrowPixels = 0;
    int letterPixels = 0;
    // The loops leave out the frame, whose grey would otherwise count as arrow pixels. Columns 1
    // to 7 form the left half and 8 to 14 the right.
    for (std::size_t y = 1; y < 15; ++y) {
        for (std::size_t x = 1; x < 15; ++x) {
            if (x < 8 && isGrey(rows[y][x])) ++arrowPixels;
            if (x >= 8 && isDark(rows[y][x])) ++letterPixels;
            EXPECT_FALSE(x < 8 && isDark(rows[y][x])) << "letter ink left of the middle";
        }
    }
    // The counts only need to show that something is drawn in each half: 11 pixels are enough, and
    // the exact shape is left open.
    EXPECT_GT(arrowPixels, 10);
    EXPECT_GT(letterPixels, 10);
}

// --- The manifest -------------------------------------------------------------

// Just enough of XML to tell a well-formed manifest: elements, attributes in
// either quotes, text, comments, the declaration and character references.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    // A vector may be declared with its element type still incomplete since C++17, which lets an
    // element hold its children by value.
    std::vector<XmlElement> children;
    // Holds the element's own text, joined across its children: <a>x<b>y</b>z</a> gives "xz" for a
    // and "y" for b.
    std::string text;

    // Finds the first direct child of that name, or null. Names are compared as written, prefix
    // included, with no namespace lookup. The pointer refers into this element, so the tree must
    // outlive it.
    const XmlElement* child(std::string_view wanted) const {
        for (const XmlElement& c : children) {
            if (c.name == wanted) return &c;
        }
        return nullptr;
    }
    // A missing attribute and an empty one both give an empty string.
    std::string attribute(const std::string& wanted) const {
        const auto found = attributes.find(wanted);
        return found != attributes.end() ? found->second : std::string{};
    }
};

// A recursive descent reader with a single cursor, at_. Each step either moves the cursor past
// what it read or reports failure, after which the cursor has no useful position, so one reader
// serves one document. The resulting tree owns its strings and does not depend on the input
// staying alive.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    std::optional<XmlElement> document() {
        // The declaration counts only at the very first character. What it says is skipped
        // unchecked.
        if (text_.starts_with("<?xml")) {
            const auto end = text_.find("?>");
            if (end == std::string_view::npos) return std::nullopt;
            at_ = end + 2;
        }
        if (!skipMisc()) return std::nullopt;
        std::optional<XmlElement> root = element();
        // Nothing but space and comments may follow the root. In "<a/><b/>" the cursor stops at 4
        // of 8 characters, so the second root is refused.
        if (!root || !skipMisc() || at_ != text_.size()) return std::nullopt;
        return root;
    }

private:
    static bool isNameStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static bool isNameChar(char c) {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // substr throws when the cursor is past the end, so the reader moves it only over characters
    // already found. At the exact end the view is empty and the answer is false.
    bool startsWith(std::string_view s) const { return text_.substr(at_).starts_with(s); }
    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }
    bool comment() {
        // The search starts after the four characters of the opening, so the dashes of "<!-->"
        // cannot serve as the closing as well. The caller has already matched the opening.
        const auto end = text_.find("-->", at_ + 4);
        if (end == std::string_view::npos) return false;
        at_ = end + 3;
        return true;
    }
    bool skipMisc() {
        for (skipSpace(); startsWith("<!--"); skipSpace()) {
            if (!comment()) return false;
        }
        return true;
    }
    // Accepts ASCII names only. A colon is an ordinary name character, so a prefixed name stays in
    // one piece.
    std::optional<std::string> name() {
        if (at_ >= text_.size() || !isNameStart(text_[at_])) return std::nullopt;
        const std::size_t start = at_;
        while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    // Text up to `stop`, with the five entities and character references read.
    std::optional<std::string> characters(char stop) {
        std::string out;
        // Leaves the cursor on the stop character without consuming it. Running out of input also
        // ends the loop and returns the text so far, so callers must check for the end themselves.
        while (at_ < text_.size() && text_[at_] != stop) {
            const char c = text_[at_];
            // XML forbids a bare '<' in an attribute value. In element text '<' is the stop
            // character, so this test does not apply there.
            if (c == '<' && stop != '<') return std::nullopt;
            if (c == '&') {
                const auto end = text_.find(';', at_);
                if (end == std::string_view::npos) return std::nullopt;
                const std::string_view entity = text_.substr(at_ + 1, end - at_ - 1);
                static const std::map<std::string_view, char> kEntities = {
                    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
                // Turns "t&amp;" into "t&". A name outside the map, such as "&bogus;", makes the
                // whole document fail.
                if (const auto known = kEntities.find(entity); known != kEntities.end()) {
                    out.push_back(known->second);
                } else if (!entity.starts_with("#")) {
                    return std::nullopt;
                }
                at_ = end + 1;
                continue;
            }
            out.push_back(c);
            ++at_;
        }
        return out;
    }
    // Expects the cursor on '<' and leaves it just past the closing tag or "/>". It calls itself
    // for children, and a failure at any depth is passed up to the root.
    std::optional<XmlElement> element() {
        if (!startsWith("<")) return std::nullopt;
        ++at_;
        XmlElement parsed;
        const auto elementName = name();
        if (!elementName) return std::nullopt;
        parsed.name = *elementName;
        for (;;) {
            // Remembers the position to tell whether space was skipped. In x="1"y="2" the cursor
            // stands on y both before and after, so the second attribute is refused, while ">" and
            // "/>" may follow directly.
            const std::size_t before = at_;
            skipSpace();
            if (startsWith("/>")) {
                at_ += 2;
                return parsed;
            }
            if (startsWith(">")) {
                ++at_;
                break;
            }
            if (at_ == before) return std::nullopt;  // attributes are apart by space
            const auto attributeName = name();
            skipSpace();
            if (!attributeName || !startsWith("=")) return std::nullopt;
            ++at_;
            skipSpace();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
                return std::nullopt;
            }
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside.
            const char quote = text_[at_++];
            const auto value = characters(quote);
            // Reaching the end here means the closing quote never came.
            if (!value || at_ >= text_.size()) return std::nullopt;
            ++at_;
            // emplace does not overwrite an existing key and reports false, which is how a
            // repeated attribute is caught.
            if (!parsed.attributes.emplace(*attributeName, *value).second) return std::nullopt;
        }
        for (;;) {
            const auto text = characters('<');
            // The text stops at '<' or at the end of input; the end means the element was never
            // closed, as in "<a>".
            if (!text || at_ >= text_.size()) return std::nullopt;
            parsed.text += *text;
            // All markup starts with '<', so the closing tag and the comment must be tried before
            // element(), which would take either for a broken child.
            if (startsWith("</")) {
                at_ += 2;
                const auto closing = name();
                skipSpace();
                // In "<a><b></a></b>" the inner element b meets the closing name a and fails,
                // which fails the outer one too.
                if (!closing || *closing != parsed.name || !startsWith(">")) return std::nullopt;
                ++at_;
                return parsed;
            }
            if (startsWith("<!--")) {
                if (!comment()) return std::nullopt;
                continue;
            }
            // CDATA sections and processing instructions end up here as well and are refused,
            // since '!' and '?' cannot start a name.
            auto child = element();
            if (!child) return std::nullopt;
            parsed.children.push_back(std::move(*child));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

TEST(XmlReaderCheck, RefusesWhatIsNotWellFormed) {
    const char* const broken[] = {
        "<a><b></a></b>",    "<a>",      "<a x=\"1\" x=\"2\"/>",
        "<a x=1/>",          "<a/><b/>", "<a>&bogus;</a>",
        "<a><!-- open </a>", "text<a/>", "<a x=\"1\"y=\"2\"/>",
    };
    for (const char* text : broken) EXPECT_FALSE(XmlReader(text).document().has_value()) << text;
    // One accepted document shows that the reader does not simply refuse everything: it has a
    // declaration, single quotes, a comment, an entity and a newline after the root.
    EXPECT_TRUE(XmlReader("<?xml version=\"1.0\"?>\n<a x='1'><!-- c --><b>t&amp;</b></a>\n")
                    .document()
                    .has_value());
}

// The supportedOS ids of a manifest, in order.
std::vector<std::string> supportedSystems(const XmlElement& manifest) {
    // A missing compatibility or application element gives an empty list, so the comparison in the
    // test fails plainly. Other children of application are passed over.
    std::vector<std::string> systems;
    if (const XmlElement* compatibility = manifest.child("compatibility")) {
        if (const XmlElement* application = compatibility->child("application")) {
            for (const XmlElement& os : application->children) {
                if (os.name == "supportedOS") systems.push_back(os.attribute("Id"));
            }
        }
    }
    return systems;
}

// Compared as a whole vector, so a missing, extra or reordered id fails, and so does one written
// in capitals.
const std::vector<std::string> kEveryWindowsUpTo10 = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
};

TEST_F(Resources, TheManifestIsADllsAndWellFormed) {
    EXPECT_FALSE(resourceBytes(module, RT_MANIFEST, kExecutableManifestId).has_value());
    const auto bytes = resourceBytes(module, RT_MANIFEST, kDllManifestId);
    ASSERT_TRUE(bytes.has_value());
    const auto manifest = XmlReader(*bytes).document();
    ASSERT_TRUE(manifest.has_value()) << *bytes;

    EXPECT_EQ(manifest->name, "assembly");
    EXPECT_EQ(manifest->attribute("xmlns"), "urn:schemas-microsoft-com:asm.v1");
    EXPECT_EQ(manifest->attribute("manifestVersion"), "1.0");
    const XmlElement* identity = manifest->child("assemblyIdentity");
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->attribute("version"), LUDRA_VERSION_TEXT);
    const XmlElement* description = manifest->child("description");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text, "Ludra");

    // Each level is entered only if the one above exists, so a gap anywhere leaves level null and
    // is reported by the single assertion below.
    const XmlElement* level = nullptr;
    if (const XmlElement* trust = manifest->child("trustInfo")) {
        if (const XmlElement* security = trust->child("security")) {
            if (const XmlElement* privileges = security->child("requestedPrivileges")) {
                level = privileges->child("requestedExecutionLevel");
            }
        }
    }
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->attribute("level"), "asInvoker");
    EXPECT_EQ(level->attribute("uiAccess"), "false");

    EXPECT_EQ(supportedSystems(*manifest), kEveryWindowsUpTo10);
}

// Windows' own reading of the manifest: an activation context made from it.
TEST_F(Resources, WindowsAcceptsTheManifest) {
    ACTCTXW context{};
    context.cbSize = sizeof context;
    // The flags tell Windows which fields of the structure to read; without them hModule and
    // lpResourceName would be ignored.
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.hModule = module;
    context.lpResourceName = MAKEINTRESOURCEW(kDllManifestId);
    // A named variable keeps the characters behind c_str() alive until CreateActCtxW has returned.
    const std::wstring path = ludraDllPath().wstring();
    context.lpSource = path.c_str();
    HANDLE made = CreateActCtxW(&context);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null. The context is only
    // created and released, never activated.
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (made != INVALID_HANDLE_VALUE) ReleaseActCtx(made);
}

// --- The version resource -------------------------------------------------------

// version.dll's three calls, looked up at run time so that the test needs no
// import library beyond the ones every test links.
class VersionInfo {
public:
    // The constructor does not report errors itself: each failure leaves data_ empty, which
    // present() shows.
    explicit VersionInfo(const std::wstring& file) {
        library_ = LoadLibraryW(L"version.dll");
        if (library_ == nullptr) return;
        using SizeOf = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
        using Get = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
        // GetProcAddress returns a generic function pointer. The step through void (*)() is the
        // form GCC accepts without a warning about incompatible function types.
        const auto sizeOf = reinterpret_cast<SizeOf>(
            reinterpret_cast<void (*)()>(GetProcAddress(library_, "GetFileVersionInfoSizeW")));
        const auto get = reinterpret_cast<Get>(
            reinterpret_cast<void (*)()>(GetProcAddress(library_, "GetFileVersionInfoW")));
        query_ = reinterpret_cast<Query>(
            reinterpret_cast<void (*)()>(GetProcAddress(library_, "VerQueryValueW")));
        if (sizeOf == nullptr || get == nullptr || query_ == nullptr) return;
        DWORD unused = 0;
        const DWORD size = sizeOf(file.c_str(), &unused);
        if (size == 0) return;
        data_.resize(size);
        // The buffer already has its full size at this point, so it must be emptied on failure or
        // present() would vouch for a block that was never filled.
        if (!get(file.c_str(), 0, size, data_.data())) data_.clear();
    }
    // The library stays loaded for the object's whole life because query_ points into it.
    ~VersionInfo() {
        if (library_ != nullptr) FreeLibrary(library_);
    }
    // A copy would free the same library reference a second time.
    VersionInfo(const VersionInfo&) = delete;
    VersionInfo& operator=(const VersionInfo&) = delete;

    bool present() const { return !data_.empty(); }

    std::optional<std::string_view> value(const wchar_t* path) const {
        void* found = nullptr;
        UINT size = 0;
        // The order matters: data_ is filled only after query_ was found, so present() also guards
        // the call through query_.
        if (!present() || !query_(const_cast<unsigned char*>(data_.data()), path, &found, &size) ||
            found == nullptr) {
            return std::nullopt;
        }
        // The view points into data_ and lasts as long as this object. VerQueryValueW gives the
        // length in bytes for binary values but in characters for strings, so size() is a byte
        // count only for the former.
        return std::string_view(static_cast<const char*>(found), size);
    }
    std::wstring text(const wchar_t* path) const {
        const auto found = value(path);
        if (!found || found->empty()) return {};
        // Reads up to the terminating null instead of using the length, which for strings counts
        // characters. A missing value has already returned an empty string.
        std::wstring out(reinterpret_cast<const wchar_t*>(found->data()));
        return out;
    }

private:
    using Query = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    HMODULE library_ = nullptr;
    Query query_ = nullptr;
    std::vector<unsigned char> data_;
};

TEST_F(Resources, VersionIsTheProjectVersionForTheProductLudra) {
    const VersionInfo info(ludraDllPath().wstring());
    ASSERT_TRUE(info.present());

    // The path "\\" names the root block, the fixed binary part of the version resource.
    const auto fixed = info.value(L"\\");
    ASSERT_TRUE(fixed.has_value());
    ASSERT_GE(fixed->size(), sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO numbers;
    std::memcpy(&numbers, fixed->data(), sizeof numbers);
    EXPECT_EQ(numbers.dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit numbers, the first in the upper half: version 1.2.3 would give
    // 0x00010002 here and 0x00030000 below, with the fourth number zero.
    constexpr DWORD kMajorMinor = (LUDRA_VERSION_MAJOR << 16) | LUDRA_VERSION_MINOR;
    constexpr DWORD kPatchZero = LUDRA_VERSION_PATCH << 16;
    EXPECT_EQ(numbers.dwFileVersionMS, kMajorMinor);
    EXPECT_EQ(numbers.dwFileVersionLS, kPatchZero);
    EXPECT_EQ(numbers.dwProductVersionMS, kMajorMinor);
    EXPECT_EQ(numbers.dwProductVersionLS, kPatchZero);
    EXPECT_EQ(numbers.dwFileType, DWORD{VFT_DLL});

    const auto translation = info.value(L"\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation.has_value());
    // Four bytes are exactly one pair of language and code page, so a second translation would
    // fail here.
    ASSERT_EQ(translation->size(), 4u);
    WORD languageAndCodePage[2];
    std::memcpy(languageAndCodePage, translation->data(), sizeof languageAndCodePage);
    EXPECT_EQ(languageAndCodePage[0], kEnglishUnitedKingdom);
    // 1200 is the code page of UTF-16 and 0x04B0 in hexadecimal. Together with the language 0x0809
    // it forms the block name 080904b0 in the paths below.
    EXPECT_EQ(languageAndCodePage[1], 1200);

    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\ProductName"), L"Ludra");
    // The empty wide literal joins with the narrow one from the macro, and the whole becomes a
    // wide string.
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\FileDescription"), L"" LUDRA_DESCRIPTION);
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\LegalCopyright"), L"" LUDRA_COPYRIGHT);
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\ProductVersion"), L"" LUDRA_VERSION_TEXT);
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\FileVersion"), L"" LUDRA_VERSION_TEXT);
}

// --- ludra-host.exe, which ships beside the DLL -----------------------------------

// Without a Windows 10 entry in its manifest, Windows tells every version
// query in the process 6.2 on Windows 10 and 11, $getosversion included.
TEST(LudraHostResources, TheManifestDeclaresEveryWindowsUpTo10AndTheVersionIsTheProjects) {
    const std::wstring path = (ludraDllPath().parent_path() / L"ludra-host.exe").wstring();
    // Maps the program for its resources only: none of its code runs, and the handle serves for
    // resource lookups.
    HMODULE host = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(host, nullptr) << "error " << GetLastError();
    const auto bytes = resourceBytes(host, RT_MANIFEST, kExecutableManifestId);
    ASSERT_TRUE(bytes.has_value());
    const auto manifest = XmlReader(*bytes).document();
    ASSERT_TRUE(manifest.has_value()) << *bytes;
    EXPECT_EQ(supportedSystems(*manifest), kEveryWindowsUpTo10);
    const XmlElement* identity = manifest->child("assemblyIdentity");
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->attribute("version"), LUDRA_VERSION_TEXT);
    // The bytes view ends with this call. The manifest holds copies of its text and does not
    // depend on the mapping.
    FreeLibrary(host);

    // Windows' own reading: a manifest it refuses stops the program from
    // starting at all.
    ACTCTXW context{};
    context.cbSize = sizeof context;
    // With no module flag set, Windows opens the file named in lpSource and takes the resource
    // from there.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpResourceName = MAKEINTRESOURCEW(kExecutableManifestId);
    context.lpSource = path.c_str();
    HANDLE made = CreateActCtxW(&context);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (made != INVALID_HANDLE_VALUE) ReleaseActCtx(made);

    const VersionInfo info(path);
    ASSERT_TRUE(info.present());
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\ProductName"), L"" LUDRA_PRODUCT_NAME);
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\ProductVersion"), L"" LUDRA_VERSION_TEXT);
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\LegalCopyright"), L"" LUDRA_COPYRIGHT);
    EXPECT_EQ(info.text(L"\\StringFileInfo\\080904b0\\OriginalFilename"), L"ludra-host.exe");
    // The wording is left open for the program; the description only has to exist.
    EXPECT_FALSE(info.text(L"\\StringFileInfo\\080904b0\\FileDescription").empty());
}

// --- Language ---------------------------------------------------------------------

TEST_F(Resources, EveryResourceIsInEnglishUnitedKingdom) {
    struct Wanted {
        LPCWSTR type;
        int id;
        const char* what;
    };
    // Strings are stored in blocks of 16, and string n lies in block n / 16 + 1. For 1000 that is
    // 62 + 1 = 63, which holds 992 to 1007; for 31000 it is 1938, which holds 30992 to 31007.
    const Wanted wanted[] = {
        {RT_BITMAP, kBitmapId, "bitmap 1"},
        {RT_MANIFEST, kDllManifestId, "manifest"},
        {RT_VERSION, 1, "version"},
        {RT_STRING, 1000 / 16 + 1, "strings 992-1007"},
        {RT_STRING, 20000 / 16 + 1, "strings 20000-20015"},
        {RT_STRING, 31000 / 16 + 1, "strings 30992-31007"},
    };
    for (const Wanted& w : wanted) {
        // Unlike FindResourceW, this call takes the type before the name, and it asks for one
        // language instead of leaving the choice to the thread's settings.
        EXPECT_NE(FindResourceExW(module, w.type, MAKEINTRESOURCEW(w.id), kEnglishUnitedKingdom),
                  nullptr)
            << w.what;
    }
}

}  // namespace
}  // namespace ludra::testing
