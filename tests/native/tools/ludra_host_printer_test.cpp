// The list printer's three forms on one small fixed list.
#include <gtest/gtest.h>

#include "tools/ludra-host/display_width.h"
#include "tools/ludra-host/list_printer.h"

namespace ludra::tool {
namespace {

using namespace refhost::contract;
using refhost::ColumnInfo;
using refhost::kTypeEmpty;
using refhost::NestedList;
using refhost::textCell;

ListSnapshot smallList() {
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 255, U"Name"},
                    {kTypeInteger, 0, U"PID"},
                    {kTypeBoolean, 0, U"Up"},
                    {kTypeEmpty, 0, U""},
                    {kTypeCharacter, 0, U"Name"}};
    list.rows = {
        {textCell("init"), Cell{1}, Cell{true}, Cell{}, textCell("a, \"b\"")},
        {textCell("Dienst Ä"), Cell{4321}, Cell{false}, Cell{}, textCell("line\nend")},
    };
    return list;
}

TEST(ListPrinter, TableAlignsColumnsUnderTheirNames) {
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
    EXPECT_EQ(printList(smallList(), ListFormat::Csv),
              "Name,PID,Up,column 4,column 5\n"
              "init,1,true,,\"a, \"\"b\"\"\"\n"
              "Dienst Ä,4321,false,,\"line\nend\"\n");
}

TEST(ListPrinter, JsonHasOneObjectARowWithNestedListsAsArrays) {
    ListSnapshot list = smallList();
    list.rows.resize(1);
    list.columns.push_back({kTypeList, 0, U"Params"});
    const ListSnapshot inner{{{kTypeInteger, 0, U"Type"}}, {{Cell{29}}}};
    list.rows[0].push_back(Cell{NestedList{std::make_shared<ListSnapshot>(inner)}});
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
    const TableHints hints{{1}};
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
    EXPECT_EQ(printList(list, ListFormat::Table),
              "Display Name  Status\n"
              "------------  ------\n");
    EXPECT_EQ(printList(list, ListFormat::Csv), "Display Name,Status\n");
    EXPECT_EQ(printList(list, ListFormat::Json), "[]\n");
}

TEST(ListPrinter, FormatWordsAreRecognised) {
    EXPECT_EQ(parseListFormat("table"), ListFormat::Table);
    EXPECT_EQ(parseListFormat("csv"), ListFormat::Csv);
    EXPECT_EQ(parseListFormat("json"), ListFormat::Json);
    EXPECT_EQ(parseListFormat("xml"), std::nullopt);
}

}  // namespace
}  // namespace ludra::tool
