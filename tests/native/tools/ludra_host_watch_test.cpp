// A watch: the rounds of one call in one host, each stamped with its time,
// in every format, until --count or a stop; the clock, the waiting and the
// writing are the test's. Ctrl-C and the console are tried under Wine
// (ludra_host_command_test.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/entry_procedure.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "fakewin/services/fake_services.h"
#include "tools/ludra-host/watch.h"

namespace ludra::tool {
namespace {

class LudraHostWatch : public ::testing::Test {
protected:
    LudraHostWatch() {
        recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
        fakewin::serviceManager().services = {
            {u"Print Spooler", u"Spooler", fakewin::kServiceRunning}};
    }

    struct Watched {
        int status = -1;
        std::uint64_t rounds = 0;
        std::string data;
        std::vector<std::string> writes;  // each round's data
        std::string notes;
        std::vector<std::uint64_t> waits;
    };

    // `stopAt`: the wait before that round answers that the watch must end.
    Watched watch(const std::vector<std::string>& args, std::uint64_t stopAt = 0,
                  std::uint64_t roundMs = 0) {
        Watched done;
        auto parsed = parseCommandLine(args);
        if (auto* error = std::get_if<std::string>(&parsed)) {
            ADD_FAILURE() << *error;
            return done;
        }
        std::uint64_t now = 1000;
        std::uint64_t round = 0;
        WatchHooks hooks;
        hooks.utcNow = [&] { return "2027-01-04T01:02:0" + std::to_string(round) + ".000Z"; };
        hooks.monotonicMs = [&] { return now; };
        hooks.wait = [&](std::uint64_t ms) {
            ++round;
            if (round > 1) done.waits.push_back(ms);
            now += ms;
            return round != stopAt;
        };
        hooks.write = [&](const Printed& printed) {
            now += roundMs;  // the round's own time
            done.data += printed.data;
            done.writes.push_back(printed.data);
            done.notes += printed.notes;
            return true;
        };
        done.status =
            runWatch(std::get<Options>(parsed), &LudraProc, "LUDRA.dll", hooks, done.rounds);
        return done;
    }
};

TEST_F(LudraHostWatch, EachRoundIsStampedInEveryFormat) {
    const Watched table = watch({"--every", "2000", "--count", "2", "call", "getservicelist"});
    EXPECT_EQ(table.status, kDone);
    EXPECT_EQ(table.rounds, 2u);
    EXPECT_EQ(table.data,
              "Round 1 at 2027-01-04T01:02:01.000Z\n"
              "Result: 0\n\nParameter 1 (1 row)\n"
              "Display Name   Name     Status\n"
              "-------------  -------  ------\n"
              "Print Spooler  Spooler       4\n"
              "\nRound 2 at 2027-01-04T01:02:02.000Z\n"
              "Result: 0\n\nParameter 1 (1 row)\n"
              "Display Name   Name     Status\n"
              "-------------  -------  ------\n"
              "Print Spooler  Spooler       4\n");
    // The next round starts --every after the previous one started.
    const Watched csv = watch(
        {"--format", "csv", "--every", "2000", "--count", "3", "call", "getservicelist"}, 0, 500);
    EXPECT_EQ(csv.data,
              "Time,Display Name,Name,Status\n"
              "2027-01-04T01:02:01.000Z,Print Spooler,Spooler,4\n"
              "2027-01-04T01:02:02.000Z,Print Spooler,Spooler,4\n"
              "2027-01-04T01:02:03.000Z,Print Spooler,Spooler,4\n");
    EXPECT_EQ(csv.waits, (std::vector<std::uint64_t>{1500, 1500}));
    const Watched json =
        watch({"--format", "json", "--every", "10", "--count", "2", "call", "dectohex", "255"});
    EXPECT_EQ(json.data,
              "{\"time\": \"2027-01-04T01:02:01.000Z\",\"function\": \"$dectohex\",\"result\": "
              "\"ff\",\"lists\": []}\n"
              "{\"time\": \"2027-01-04T01:02:02.000Z\",\"function\": \"$dectohex\",\"result\": "
              "\"ff\",\"lists\": []}\n");
    const Watched quiet = watch(
        {"-q", "--format", "csv", "--every", "10", "--count", "2", "call", "dectohex", "255"});
    EXPECT_EQ(quiet.data,
              "Time,result\n2027-01-04T01:02:01.000Z,ff\n2027-01-04T01:02:02.000Z,ff\n");
    const Watched metrics = watch(
        {"--format", "prometheus", "--every", "10", "--count", "2", "call", "getservicelist"});
    EXPECT_EQ(metrics.writes.size(), 2u);
    EXPECT_EQ(metrics.writes[1].substr(0, metrics.writes[1].find('\n')),
              "# ludra-host round 2 at 2027-01-04T01:02:02.000Z");
}

// Written to a file, each round replaces it whole: it is printed as a single
// call prints it.
TEST_F(LudraHostWatch, ARoundForAFileIsPrintedAlone) {
    const Watched csv = watch({"--format", "csv", "--output", "x.csv", "--every", "10", "--count",
                               "2", "call", "getservicelist"});
    EXPECT_EQ(csv.writes, (std::vector<std::string>(2,
                                                    "Display Name,Name,Status\n"
                                                    "Print Spooler,Spooler,4\n")));
}

TEST_F(LudraHostWatch, AStopEndsItBetweenRoundsAndFailuresGoOn) {
    const Watched stopped = watch({"-q", "--every", "10", "call", "dectohex", "255"}, 4);
    EXPECT_EQ(stopped.status, kInterrupted);
    EXPECT_EQ(stopped.rounds, 3u);
    EXPECT_EQ(stopped.data,
              "Round 1 at 2027-01-04T01:02:01.000Z\nff\n"
              "\nRound 2 at 2027-01-04T01:02:02.000Z\nff\n"
              "\nRound 3 at 2027-01-04T01:02:03.000Z\nff\n");
    // A failed round is said and the watch goes on; its status is the watch's.
    const Watched failing =
        watch({"-q", "--every", "10", "--count", "2", "call", "endprocess", "99999"});
    EXPECT_EQ(failing.status, kActionFailed);
    EXPECT_EQ(failing.rounds, 2u);
    EXPECT_EQ(failing.notes.size(), 2 * std::string("ludra-host: $endprocess failed: status -7, "
                                                    "kLudNoSuchProcess (No process with that id "
                                                    "(and creation time) runs)\n")
                                            .size());
    // One that cannot be mended ends it.
    const Watched unknown = watch({"--every", "10", "call", "nosuch"});
    EXPECT_EQ(unknown.status, kBadUsage);
    EXPECT_EQ(unknown.rounds, 0u);
    EXPECT_NE(unknown.notes.find("unknown function 'nosuch'"), std::string::npos);
}

}  // namespace
}  // namespace ludra::tool
