#include "sysinfo/processes/process_identity.h"

namespace ludra {
namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;

}  // namespace

bool createdInMillisecond(std::int64_t creationTime, std::int64_t millisecondStart) {
    return creationTime > 0 &&
           creationTime / kTicksPerMillisecond == millisecondStart / kTicksPerMillisecond;
}

Match matchOf(const MeantProcess& meant, HANDLE process) {
    if (meant.identity == Identity::Any) return Match::Meant;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return Match::Failed;
    const auto creationTime = static_cast<std::int64_t>(
        (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime);
    const bool meantOne = meant.identity == Identity::Exact
                              ? creationTime == meant.creationTime
                              : createdInMillisecond(creationTime, meant.creationTime);
    return meantOne ? Match::Meant : Match::Another;
}

}  // namespace ludra
