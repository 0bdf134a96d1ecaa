// The list printer's three forms on one small fixed list.
#include <gtest/gtest.h>

#include "tools/ludra-host/display_width.h"
#include "tools/ludra-host/list_printer.h"
#include "tools/ludra-host/output.h"
#include "tools/ludra-host/terminal_text.h"

namespace ludra::tool {
namespace {

using namespace refhost::contract;
using refhost::ColumnInfo;
using refhost::kTypeEmpty;
using refhost::NestedList;
using refhost::textCell;

// The columns hold the awkward cases of naming: the fourth has no name and the fifth repeats the
// first, so both are printed by their position counted from one, as "column 4" and "column 5". The
// list is returned by value, so a test may change its own copy.
ListSnapshot smallList() {
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 255, U"Name"},
                    {kTypeInteger, 0, U"PID"},
                    {kTypeBoolean, 0, U"Up"},
                    {kTypeEmpty, 0, U""},
                    {kTypeCharacter, 0, U"Name"}};
    // The cells need care in at least one form each: an empty cell, a comma with quotes, a line
    // end, and a letter that takes two bytes but one column on screen.
    list.rows = {
        {textCell("init"), Cell{1}, Cell{true}, Cell{}, textCell("a, \"b\"")},
        {textCell("Dienst Ä"), Cell{4321}, Cell{false}, Cell{}, textCell("line\nend")},
    };
    return list;
}

TEST(ListPrinter, TableAlignsColumnsUnderTheirNames) {
    // Numbers align right and other cells left. PID is 4 wide because of 4321, and the last column
    // is 9 wide because the line end in its cell is shown as two characters. No blanks follow the
    // last cell.
    EXPECT_EQ(printList(smallList(), ListFormat::Table),
              "Name       PID  Up     column 4  column 5\n"
              "--------  ----  -----  --------  ---------\n"
              "init         1  true             a, \"b\"\n"
              "Dienst Ä  4321  false            line\\nend\n");
}

TEST(ListPrinter, TableAlignsByTheColumnsATextTakesOnScreen) {
    // CJK and full-width characters take two columns, combining marks none.
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 0, U"Name"}, {kTypeInteger, 0, U"PID"}};
    list.rows = {{textCell("服务主机.exe"), Cell{4}},
                 {textCell("ｆｕｌｌ"), Cell{5}},
                 {textCell("e\u0301te\u0301"), Cell{6}},
                 {textCell("plain"), Cell{7}}};
    // The first name takes 4 × 2 + 4 = 12 columns, which sets the width. The accented "ete" takes
    // 3, so it is padded by 9 more, whatever its count of bytes or code points.
    EXPECT_EQ(printList(list, ListFormat::Table),
              "Name          PID\n"
              "------------  ---\n"
              "服务主机.exe    4\n"
              "ｆｕｌｌ        5\n"
              "e\u0301te\u0301             6\n"
              "plain           7\n");
}

TEST(DisplayWidth, CountsColumnsCodePointByCodePoint) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},         {"abc", 3},      {"Ä", 1},        {"漢字", 4},
        {"한국어", 6},   {"カナ", 4},     {"e\u0301", 1},  {"\U0001F600", 2},
        {"a\u200Bb", 2}, {"\xff\xfe", 2}, {"\xe6\xbc", 2},  // a sequence cut short: one column a
                                                            // byte
    };
    for (const auto& [text, width] : cases) {
        EXPECT_EQ(displayWidth(text), width) << text;
    }
}

TEST(ListPrinter, CsvQuotesOnlyWhatNeedsIt) {
    // A comma, a quote or a line end puts a field in quotes, and a quote inside is doubled. The
    // empty cell becomes an empty field, so the row keeps its five fields.
    EXPECT_EQ(printList(smallList(), ListFormat::Csv),
              "Name,PID,Up,column 4,column 5\n"
              "init,1,true,,\"a, \"\"b\"\"\"\n"
              "Dienst Ä,4321,false,,\"line\nend\"\n");
    // Outer blanks and tabs, which readers may trim from a bare field.
    ListSnapshot blanks;
    blanks.columns = {{kTypeCharacter, 0, U"Text"}};
    // A blank or tab at either end needs quotes; the last two cells have theirs inside and stay
    // bare.
    for (const char* cell : {"x ", " x", "x\t", "\tx", "x y", "x\ty"})
        blanks.rows.push_back({textCell(cell)});
    EXPECT_EQ(printList(blanks, ListFormat::Csv),
              "Text\n\"x \"\n\" x\"\n\"x\t\"\n\"\tx\"\nx y\nx\ty\n");
    // A watch writes the header in its first round only.
    TableHints rows;
    rows.csvHeader = false;
    // The first data row is five characters long with its quotes and line end, so the comparison
    // shows that nothing comes before it.
    EXPECT_EQ(printList(blanks, ListFormat::Csv, rows).substr(0, 5), "\"x \"\n");
}

TEST(ListPrinter, JsonHasOneObjectARowWithNestedListsAsArrays) {
    ListSnapshot list = smallList();
    // One row is enough here, and the new column below needs a matching cell in every row that is
    // left.
    list.rows.resize(1);
    list.columns.push_back({kTypeList, 0, U"Params"});
    const ListSnapshot inner{{{kTypeInteger, 0, U"Type"}}, {{Cell{29}}}};
    // The cell holds the nested list through a shared pointer to a copy of inner.
    list.rows[0].push_back(Cell{NestedList{std::make_shared<ListSnapshot>(inner)}});
    // The empty cell is null, and the repeated Name goes by "column 5", so the keys of an object
    // stay distinct. The nested rows are indented two blanks deeper than the object that holds
    // them.
    EXPECT_EQ(printList(list, ListFormat::Json),
              "[\n"
              "  {\"Name\": \"init\", \"PID\": 1, \"Up\": true, \"column 4\": null, "
              "\"column 5\": \"a, \\\"b\\\"\", \"Params\": [\n"
              "    {\"Type\": 29}\n"
              "  ]}\n"
              "]\n");
}

TEST(ListPrinter, FlagColumnsReadInHexadecimalInTheTableOnly) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"id"}, {kTypeInteger, 0, U"flags"}};
    list.rows = {{Cell{1002}, Cell{0x200000}}, {Cell{1003}, Cell{0}}};
    // The hint names columns by their index from zero, so 1 is "flags" and id stays decimal.
    const TableHints hints{{1}};
    // A zero is printed without the 0x prefix, and the hexadecimal text still aligns right as a
    // number. The other two forms below ignore the hint and give 2097152.
    EXPECT_EQ(printList(list, ListFormat::Table, hints),
              "  id     flags\n"
              "----  --------\n"
              "1002  0x200000\n"
              "1003         0\n");
    EXPECT_EQ(printList(list, ListFormat::Csv, hints), "id,flags\n1002,2097152\n1003,0\n");
    EXPECT_EQ(printList(list, ListFormat::Json, hints),
              "[\n  {\"id\": 1002, \"flags\": 2097152},\n  {\"id\": 1003, \"flags\": 0}\n]\n");
}

TEST(ListPrinter, AnEmptyListPrintsItsHeadersOnly) {
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 0, U"Display Name"}, {kTypeInteger, 0, U"Status"}};
    // With no cells to measure, the names alone set the widths. JSON carries names just inside its
    // row objects, so an empty list there has none.
    EXPECT_EQ(printList(list, ListFormat::Table),
              "Display Name  Status\n"
              "------------  ------\n");
    EXPECT_EQ(printList(list, ListFormat::Csv), "Display Name,Status\n");
    EXPECT_EQ(printList(list, ListFormat::Json), "[]\n");
}

// The control characters of a printed text but its line ends, in hex.
std::string controlsIn(const std::string& printed) {
    std::string found;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        // Made unsigned first, as char may be signed and bytes from 0x80 up would then compare as
        // negative.
        const auto byte = static_cast<unsigned char>(printed[i]);
        // U+0080 to U+009F are written in UTF-8 as 0xC2 and a byte from 0x80 to 0x9F. The mask
        // 0xE0 picks that range: 0x9B & 0xE0 is 0x80, while the 0xA0 of a no-break space stays
        // 0xA0 and is not counted.
        const bool c1 = byte == 0xC2 && i + 1 < printed.size() &&
                        (static_cast<unsigned char>(printed[i + 1]) & 0xE0) == 0x80;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1)
            found += std::to_string(byte) + " ";
    }
    return found;
}

// A process can put anything in its command line: ESC ] 0 ; TITLE BEL sets
// a terminal's title, ESC [ 2 J clears it. The table shows every control
// character instead of sending it; CSV keeps the text but for NUL; JSON
// escapes them all.
TEST(ListPrinter, ControlCharactersNeverReachTheTerminalAsSuch) {
    std::string everyControl;
    // Starts at 1 because a NUL would end the C string; the third row below brings the NUL, with
    // its length given so that the text does not stop there.
    for (char c = 1; c < 0x20; ++c) everyControl += c;
    everyControl += "\x7f\xc2\x9b";  // DEL, and U+009B, the one-character CSI
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 0, U"CommandLine"}};
    list.rows = {{textCell("x \x1b]0;pwned\x07\x1b[2J")},
                 {textCell(everyControl)},
                 {refhost::Cell{std::u32string(U"a\0b", 3)}}};

    const std::string table = printList(list, ListFormat::Table);
    EXPECT_NE(table.find("x \\x1b]0;pwned\\x07\\x1b[2J\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\t\\n\\x0b\\x0c\\r\\x0e"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("\\x1f\\x7f\\u009b\n"), std::string::npos) << table;
    EXPECT_NE(table.find("a\\x00b\n"), std::string::npos) << table;
    EXPECT_EQ(controlsIn(table), "");

    const std::string csv = printList(list, ListFormat::Csv);
    // The NUL is replaced by U+FFFD, so its place in the text can still be seen.
    EXPECT_EQ(csv.find('\0'), std::string::npos);
    EXPECT_NE(csv.find("\na\uFFFDb\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("x \x1b]0;pwned\x07\x1b[2J\n"), std::string::npos);  // data as it is
    // To a console, CSV shows them as the table does.
    TableHints console;
    // The same list with the visible hint: escapes replace the controls, and the NUL is still
    // U+FFFD, not \x00 as in the table.
    console.visible = true;
    const std::string shown = printList(list, ListFormat::Csv, console);
    EXPECT_NE(shown.find("\nx \\x1b]0;pwned\\x07\\x1b[2J\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\na\uFFFDb\n"), std::string::npos) << shown;
    EXPECT_EQ(controlsIn(shown), "");

    const std::string json = printList(list, ListFormat::Json);
    EXPECT_NE(json.find("\"x \\u001b]0;pwned\\u0007\\u001b[2J\""), std::string::npos) << json;
    // JSON itself requires escapes just below U+0020; DEL and U+009B are escaped as well, so the
    // output is free of controls on a terminal too.
    EXPECT_NE(json.find("\\u001f\\u007f\\u009b\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"a\\u0000b\""), std::string::npos) << json;
    EXPECT_EQ(controlsIn(json), "");
}

TEST(TerminalText, KeepsLineEndsOnlyWhenAsked) {
    EXPECT_EQ(visibleText("a\nb\x1b"), "a\\nb\\x1b");
    // A carriage return is shown even right before a line end that is kept, since on a terminal it
    // would move the cursor back over the line.
    EXPECT_EQ(visibleText("a\nb\x1b\r\n", true), "a\nb\\x1b\\r\n");
    // The no-break space begins with the same byte 0xC2 as the controls U+0080 to U+009F, so the
    // second byte has to decide.
    EXPECT_EQ(visibleText("Ä 服务 \xc2\xa0"), "Ä 服务 \xc2\xa0");  // no-break space is text
}

// On a console the table fits the window: headers wider than their cells
// give way first, then number columns keep their width, the text columns
// share the rest, a cell too wide ends in an ellipsis.
TEST(ListPrinter, ATableFitsTheWidthItIsGiven) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"ProcessID"},
                    {kTypeCharacter, 0, U"Name"},
                    {kTypeCharacter, 0, U"CommandLine"}};
    list.rows = {{Cell{4000}, textCell("svchost.exe"),
                  textCell("C:\\Windows\\system32\\svchost.exe -k netsvcs -p -s Schedule")},
                 {Cell{7}, textCell("服务主机服务主机.exe"), textCell("short")}};
    TableHints hints;
    hints.width = 40;
    const std::string table = printList(list, ListFormat::Table, hints);
    // Of the 40 columns, 4 go to the gaps and 4 to the widest id, which cuts its header to "Pro…".
    // The other 32 are shared as 16 and 16. The second name would take 20: seven characters make
    // 14, the ellipsis 15, and a blank fills the column, as an eighth would not fit.
    EXPECT_EQ(table,
              "Pro…  Name              CommandLine\n"
              "----  ----------------  ----------------\n"
              "4000  svchost.exe       C:\\Windows\\syst…\n"
              "   7  服务主机服务主…   short\n");
    // Measures each line on screen, not in bytes, which would count the CJK characters and the
    // ellipsis as three each.
    for (std::size_t start = 0, end = 0; (end = table.find('\n', start)) != std::string::npos;
         start = end + 1) {
        EXPECT_LE(displayWidth(table.substr(start, end - start)), 40u);
    }
    // Wide enough, or no width: whole cells.
    hints.width = 200;
    // The whole table needs 90 columns, 9 + 20 + 57 and two gaps of 2, so at 200 nothing is cut
    // and the output equals that without a width.
    EXPECT_EQ(printList(list, ListFormat::Table, hints), printList(list, ListFormat::Table));
    EXPECT_NE(printList(list, ListFormat::Table).find("-s Schedule\n"), std::string::npos);
    // The ellipsis counts as one column of the width, and a text that fits exactly gets none. At 5
    // columns two characters of 2 and the ellipsis fill the space.
    EXPECT_EQ(fitToWidth("abcdef", 6), "abcdef");
    EXPECT_EQ(fitToWidth("abcdef", 4), "abc…");
    EXPECT_EQ(fitToWidth("漢字漢字", 5), "漢字…");
}

TEST(ListPrinter, FormatWordsAreRecognised) {
    EXPECT_EQ(parseListFormat("table"), ListFormat::Table);
    EXPECT_EQ(parseListFormat("csv"), ListFormat::Csv);
    EXPECT_EQ(parseListFormat("json"), ListFormat::Json);
    EXPECT_EQ(parseListFormat("prometheus"), ListFormat::Prometheus);
    // An unknown word gives no value rather than a default form, so the caller can tell it from a
    // real choice.
    EXPECT_EQ(parseListFormat("xml"), std::nullopt);
}

}  // namespace
}  // namespace ludra::tool

namespace ludra::tool {
namespace {

TEST(VersionPrinter, EachFormatNamesTheToolAndTheLibrary) {
    // The name, the version and the path of the library. The backslashes of the path are doubled
    // in JSON and left as they are in the table and in CSV.
    const LoadedVersion library{"LUDRA.dll", "1.2.0.0", "C:\\x\\LUDRA.dll"};
    EXPECT_EQ(printVersion("1.2.0.0", library, ListFormat::Table),
              "ludra-host 1.2.0.0\nLUDRA.dll 1.2.0.0 C:\\x\\LUDRA.dll\n");
    EXPECT_EQ(printVersion("1.2.0.0", library, ListFormat::Json),
              "{\"ludraHost\": \"1.2.0.0\", \"library\": {\"name\": \"LUDRA.dll\", \"version\": "
              "\"1.2.0.0\", \"path\": \"C:\\\\x\\\\LUDRA.dll\"}}\n");
    // The row of the program itself has no path but keeps its last comma, so both rows have the
    // three fields of the header.
    EXPECT_EQ(printVersion("1.2.0.0", library, ListFormat::Csv),
              "program,version,path\nludra-host,1.2.0.0,\nLUDRA.dll,1.2.0.0,C:\\x\\LUDRA.dll\n");
    // A library can be loaded and yet have no version: JSON then gives null for the version alone,
    // and the table says so in words.
    const LoadedVersion bare{"LUDRA.dll", std::nullopt, "C:\\LUDRA.dll"};
    EXPECT_EQ(printVersion("1.2.0.0", bare, ListFormat::Json),
              "{\"ludraHost\": \"1.2.0.0\", \"library\": {\"name\": \"LUDRA.dll\", \"version\": "
              "null, \"path\": \"C:\\\\LUDRA.dll\"}}\n");
    EXPECT_EQ(printVersion("1.2.0.0", bare, ListFormat::Table),
              "ludra-host 1.2.0.0\nLUDRA.dll (no version resource) C:\\LUDRA.dll\n");
    // Without a library the JSON key stays, with null for the whole object, so a reader finds the
    // same keys each time; the table just leaves out the second line.
    EXPECT_EQ(printVersion("1.2.0.0", std::nullopt, ListFormat::Json),
              "{\"ludraHost\": \"1.2.0.0\", \"library\": null}\n");
    EXPECT_EQ(printVersion("1.2.0.0", std::nullopt, ListFormat::Table), "ludra-host 1.2.0.0\n");
}

}  // namespace
}  // namespace ludra::tool
