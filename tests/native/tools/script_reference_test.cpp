// docs/script-functions.md, the reference that ships with the library, says
// what the library itself says: a section for every function the catalogue
// offers and for no other, each parameter with the catalogue's type and
// descriptor text, and for a function that fills a list the columns a real
// call defines. A failure names what is missing and shows the tables to add.
//
// The layout checked (docs/adding-a-script-function.md says it too; the file
// ships as it is, so it carries no note to its maintainers):
// - one "## $name" section for each function the catalogue offers, with the
//   name exactly as the catalogue gives it, and no such section for any
//   other; a "## " heading without a "$" is a section of another kind;
// - in it, a table headed "| Parameter | Type | Descriptor text |" with one
//   row for each parameter the catalogue declares, in order: its position,
//   its type (integer, character, boolean, list, none) and its descriptor
//   text in backquotes, exactly as the catalogue gives it;
// - a line that starts with "Result:";
// - for a function that fills a list, a table headed
//   "| Column | Name | Type | Unit | Filled in |" with one row for each
//   column a call with every boolean true defines, in order: its number, its
//   name in backquotes, its type, its unit ("-" for none) and what it holds;
// - every "## " heading with one empty line before it and one after it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/entry_procedure.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "tools/ludra-host/session.h"

namespace ludra::tool {
namespace {

using refhost::toUtf8;

constexpr const char* kReferencePath = LUDRA_SOURCE_DIR "/docs/script-functions.md";
constexpr const char* kParameterHeader = "| Parameter | Type | Descriptor text |";
constexpr const char* kColumnHeader = "| Column | Name | Type | Unit | Filled in |";
constexpr const char* kStatusHeader = "| Code | Constant | Meaning |";

// The cells of a table row, trimmed, backquotes around a whole cell taken off.
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    // Starts behind the leading bar. A cell is stored when its closing bar is met, so text after
    // the last bar is dropped; a bar cannot be escaped and always ends a cell.
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '|') {
            cell += line[i];
            continue;
        }
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        // A cell of blanks alone has no first character to find and becomes an empty cell, which
        // keeps the later cells in their columns.
        cell = first == std::string::npos ? "" : cell.substr(first, last - first + 1);
        // The length check keeps a lone backquote from being taken as both the opening and the
        // closing one.
        if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
            cell = cell.substr(1, cell.size() - 2);
        cells.push_back(cell);
        cell.clear();
    }
    return cells;
}

struct Section {
    std::vector<std::string> lines;
};

// "## $NAME" sections of the file, by $NAME; another "## " heading ends the
// section before it.
std::map<std::string, Section> sectionsOf(std::istream& in) {
    std::map<std::string, Section> sections;
    Section* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("## $", 0) == 0) {
            current = &sections[line.substr(3)];
        } else if (line.rfind("## ", 0) == 0) {
            current = nullptr;
        } else if (current != nullptr) {
            current->lines.push_back(line);
        }
    }
    return sections;
}

// The rows of the table under `header` in the section, if it has one.
std::optional<std::vector<std::vector<std::string>>> tableIn(const Section& section,
                                                             const std::string& header) {
    for (std::size_t i = 0; i < section.lines.size(); ++i) {
        if (section.lines[i] != header) continue;
        std::vector<std::vector<std::string>> rows;
        // The rows begin two lines on from the header, the separator line being skipped unread.
        // The table ends at the first line without a leading bar; one with no rows gives an empty
        // vector, not nullopt.
        for (std::size_t r = i + 2; r < section.lines.size() && section.lines[r].rfind("|", 0) == 0;
             ++r) {
            rows.push_back(cellsOf(section.lines[r]));
        }
        return rows;
    }
    return std::nullopt;
}

// Writes what cellsOf() reads back: the cells 1 and list become | 1 | list | and a line end.
// Backquotes are the caller's to add.
std::string row(const std::vector<std::string>& cells) {
    std::string out = "|";
    for (const auto& cell : cells) out += " " + cell + " |";
    return out + "\n";
}

class ScriptReference : public ::testing::Test {
protected:
    ScriptReference() : host(&LudraProc), catalogue(readCatalogue((prepareMachine(), host))) {}
    static void prepareMachine() {
        recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
    }

    // columnsOf() calls the functions for real, so a breach in any of those calls fails the test
    // here.
    void TearDown() override { EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches(); }

    // The columns of the first list a call with every boolean true fills.
    std::optional<std::vector<refhost::ColumnInfo>> columnsOf(const OfferedFunction& function) {
        CallArguments arguments;
        // For $getprocesslist this sets parameters 2 and 3, which adds its module and thread
        // columns. Option numbers count from 1, hence i + 1. No words are passed, so a parameter
        // of another type gets no value from here.
        for (std::size_t i = 0; i < function.params.size(); ++i) {
            if (function.params[i].type == kTypeBoolean) {
                arguments.booleans.push_back(
                    {BooleanSetting::Target::Parameter, static_cast<int>(i + 1), true, "true"});
            }
        }
        auto outcome = callFunction(host, function, arguments);
        auto* done = std::get_if<CallOutcome>(&outcome);
        // A refused call and a call that changes no list look the same to the callers.
        if (done == nullptr || done->changedLists.empty()) return std::nullopt;
        return done->changedLists.front().second.columns;
    }

    // What the section of `function` should hold, for a failure message.
    std::string expectedTables(const OfferedFunction& function) {
        std::string out = kParameterHeader + std::string("\n|---|---|---|\n");
        for (std::size_t i = 0; i < function.params.size(); ++i) {
            const auto& param = function.params[i];
            out +=
                row({std::to_string(i + 1), typeName(param.type), "`" + toUtf8(param.text) + "`"});
        }
        out += "\nResult: ...\n";
        if (auto columns = columnsOf(function)) {
            out += "\n" + std::string(kColumnHeader) + "\n|---|---|---|---|---|\n";
            for (std::size_t i = 0; i < columns->size(); ++i) {
                // A call tells the number, name and type of a column; unit and content are
                // placeholders for a person to fill in.
                out += row({std::to_string(i + 1), "`" + toUtf8((*columns)[i].name) + "`",
                            typeName((*columns)[i].type), "UNIT", "WHAT IT HOLDS"});
            }
        }
        return out;
    }

    // Every difference between the section and the catalogue, one a line.
    std::string problemsOf(const OfferedFunction& function, const Section& section) {
        std::string problems;
        const std::string name = toUtf8(function.name);
        auto problem = [&](const std::string& text) {
            problems += "  " + name + ": " + text + "\n";
        };

        const auto params = tableIn(section, kParameterHeader);
        if (!params) {
            problem("no parameter table (a line \"" + std::string(kParameterHeader) + "\")");
        } else {
            if (params->size() != function.params.size()) {
                problem("the parameter table has " + std::to_string(params->size()) +
                        " rows; the catalogue declares " + std::to_string(function.params.size()) +
                        " parameters");
            }
            // Stops at the shorter of the two, so neither is indexed past its end; the surplus is
            // covered by the count reported above.
            for (std::size_t i = 0; i < std::min(params->size(), function.params.size()); ++i) {
                const std::vector<std::string> wanted = {std::to_string(i + 1),
                                                         typeName(function.params[i].type),
                                                         toUtf8(function.params[i].text)};
                if ((*params)[i] != wanted) {
                    std::string shown = row({wanted[0], wanted[1], "`" + wanted[2] + "`"});
                    // Takes off the line end row() adds, as problem() adds its own.
                    shown.pop_back();
                    problem("parameter row " + std::to_string(i + 1) + " should read " + shown);
                }
            }
        }
        bool result = false;
        for (const auto& line : section.lines) result = result || line.rfind("Result:", 0) == 0;
        if (!result) problem("no line starting with \"Result:\"");

        // Both are optional: the section must have a column table exactly when a call fills a
        // list, and the rows are compared when both exist.
        const auto columns = columnsOf(function);
        const auto table = tableIn(section, kColumnHeader);
        if (columns && !table) {
            problem("fills a list but has no column table (a line \"" + std::string(kColumnHeader) +
                    "\")");
        } else if (!columns && table) {
            problem("has a column table, but a call fills no list");
        } else if (columns) {
            if (table->size() != columns->size()) {
                problem("the column table has " + std::to_string(table->size()) +
                        " rows; a call defines " + std::to_string(columns->size()) + " columns");
            }
            for (std::size_t i = 0; i < std::min(table->size(), columns->size()); ++i) {
                const auto& cells = (*table)[i];
                const std::string wantedName = toUtf8((*columns)[i].name);
                const std::string wantedType = typeName((*columns)[i].type);
                // The size is tested first, which makes the three indexes after it valid. The last
                // two cells must be there, but their text is not compared.
                if (cells.size() != 5 || cells[0] != std::to_string(i + 1) ||
                    cells[1] != wantedName || cells[2] != wantedType) {
                    problem("column row " + std::to_string(i + 1) + " should start | " +
                            std::to_string(i + 1) + " | `" + wantedName + "` | " + wantedType +
                            " | and have a unit and what it holds");
                }
            }
        }
        return problems;
    }

    ReferenceHost host;
    Catalogue catalogue;
};

TEST_F(ScriptReference, HasASectionForEveryFunctionTheCatalogueOffersAndAgreesWithIt) {
    // Binary mode leaves line ends as they are in the file; sectionsOf() takes off a carriage
    // return.
    std::ifstream file(kReferencePath, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << kReferencePath;
    std::map<std::string, Section> sections = sectionsOf(file);
    ASSERT_FALSE(catalogue.functions.empty());

    // Differences of all functions are gathered into one text, so a single run shows everything
    // there is to mend.
    std::string problems;
    for (const OfferedFunction& function : catalogue.functions) {
        const std::string name = toUtf8(function.name);
        const auto found = sections.find(name);
        if (found == sections.end()) {
            problems += "  no section \"## " + name + "\" for the function with id " +
                        std::to_string(function.id) +
                        " that the catalogue offers; add one in the form of the others, with:\n\n" +
                        "## " + name + "\n\n    CALL FORM\n\nWHAT IT DOES\n\n" +
                        expectedTables(function) + "\n";
            continue;
        }
        problems += problemsOf(function, found->second);
        // What has been checked is taken out, after its last use, so that the loop below meets the
        // sections no function claimed. Any other ## heading in the document is therefore
        // reported, and general text needs another heading level.
        sections.erase(found);
    }
    for (const auto& [name, section] : sections) {
        problems += "  a section \"## " + name + "\" for a function the catalogue does not offer\n";
    }
    EXPECT_EQ(problems, "") << kReferencePath << " does not say what the library says:\n"
                            << problems;
}

// The statuses table explains every constant the catalogue lists, by its
// value and name, and names no other.
TEST_F(ScriptReference, ExplainsEveryConstantTheCatalogueLists) {
    std::ifstream file(kReferencePath, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << kReferencePath;
    Section whole;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        whole.lines.push_back(line);
    }
    const auto table = tableIn(whole, kStatusHeader);
    ASSERT_TRUE(table) << "no statuses table (a line \"" << kStatusHeader << "\")";
    std::map<std::string, std::string> explained;  // name -> code
    for (const auto& cells : *table) {
        if (cells.size() == 3 && cells[1] != "-") explained[cells[1]] = cells[0];
    }
    ASSERT_FALSE(catalogue.constants.empty());
    std::string problems;
    for (const auto& constant : catalogue.constants) {
        const std::u32string& text = constant.text;
        const auto colon = text.find(U':');
        const std::string name = toUtf8(text.substr(0, colon));
        const std::string value =
            toUtf8(text.substr(colon + 1, text.find(U':', colon + 1) - colon - 1));
        const auto found = explained.find(name);
        if (found == explained.end()) {
            problems += "  no row | " + value + " | `" + name + "` | MEANING |\n";
            continue;
        }
        if (found->second != value) problems += "  " + name + " has the code " + value + "\n";
        explained.erase(found);
    }
    for (const auto& [name, code] : explained) {
        problems += "  a row for " + name + ", which the catalogue does not list\n";
    }
    EXPECT_EQ(problems, "") << kReferencePath << " does not explain the constants as listed:\n"
                            << problems;
}

// The file ships as SCRIPT-FUNCTIONS.txt, read as plain text: no comment
// meant for its maintainers, every section set off the same way, examples
// as they run in PowerShell.
TEST(ScriptReferenceLayout, CarriesNoCommentAndSeparatesEverySectionAlike) {
    std::ifstream file(kReferencePath, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << kReferencePath;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::string problems;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string at = "line " + std::to_string(i + 1) + ": ";
        if (lines[i].find("<!--") != std::string::npos) problems += at + "a comment\n";
        // PowerShell runs a program of the current folder only by its path.
        if (lines[i].find("    ludra-host") == 0 ||
            lines[i].find("= ludra-host") != std::string::npos)
            problems += at + "an example that PowerShell runs only as .\\ludra-host.exe\n";
        if (lines[i].rfind("## ", 0) != 0) continue;
        if (i < 2 || !lines[i - 1].empty() || lines[i - 2].empty())
            problems += at + "not one empty line before \"" + lines[i] + "\"\n";
        if (i + 2 >= lines.size() || !lines[i + 1].empty() || lines[i + 2].empty())
            problems += at + "not one empty line after \"" + lines[i] + "\"\n";
    }
    EXPECT_EQ(problems, "") << kReferencePath;
}

TEST(ScriptReferenceReading, TableRowsAreSplitAndUnquoted) {
    EXPECT_EQ(cellsOf("| 1 | list | `List: x` |"),
              (std::vector<std::string>{"1", "list", "List: x"}));
    EXPECT_EQ(cellsOf("|2|`a`|  b  |"), (std::vector<std::string>{"2", "a", "b"}));
    std::istringstream text("intro\r\n## $a\r\nline\r\n## $b\n| x |\n## Other\nnot in $b\n");
    const auto sections = sectionsOf(text);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections.at("$a").lines, std::vector<std::string>{"line"});
    EXPECT_EQ(sections.at("$b").lines, std::vector<std::string>{"| x |"});
}

}  // namespace
}  // namespace ludra::tool
