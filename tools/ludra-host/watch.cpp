#include "watch.h"

namespace ludra::tool {

int runWatch(const Options& options, refhost::EntryProcedure entry, const std::string& libraryName,
             const WatchHooks& hooks, std::uint64_t& ended) {
    ended = 0;
    HostRun run(options, entry, libraryName);
    Printed started;
    int status = run.start(started);
    if (status != kDone) {
        hooks.write(started);
        return status;
    }
    int worst = kDone;
    const std::uint64_t every = options.everyMs.value_or(0);
    std::uint64_t next = hooks.monotonicMs();
    for (std::uint64_t number = 1; !options.count || number <= *options.count; ++number) {
        if (number > 1) {
            const std::uint64_t now = hooks.monotonicMs();
            if (!hooks.wait(next > now ? next - now : 0)) return kInterrupted;
        } else if (!hooks.wait(0)) {
            return kInterrupted;
        }
        next += every;
        RoundStamp stamp{number, hooks.utcNow(), options.output.has_value()};
        Printed printed;
        if (number == 1) printed = started;
        if (hooks.calling) hooks.calling(true);
        status = run.round(printed, &stamp);
        if (hooks.calling) hooks.calling(false);
        const bool written = hooks.write(printed);
        ended = number;
        if (!written) return kWriteFailed;
        if (status == kCallRefused || status == kBadUsage) return status;
        if (worst == kDone) worst = status;
    }
    return worst;
}

}  // namespace ludra::tool
