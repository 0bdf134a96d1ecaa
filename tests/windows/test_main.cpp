// The main of every Windows test program. Under Wine, a program whose Wine
// server went away (or that Wine could not start) can end with status 0
// without having run a single test, so ctest cannot take the exit status
// alone as a pass. This main prints kPassedLine only after every selected
// test has run and passed, and ctest asks for that line (tests/windows
// CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kPassedLine = "ludra-windows-tests: every selected test passed";
}

int main(int argc, char** argv) {
    // The listing ctest asks for when it starts is read line by line as test
    // names: it gets nothing else.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;

    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && !listing) std::printf("%s\n", kPassedLine);
    std::fflush(stdout);
    return status;
}
