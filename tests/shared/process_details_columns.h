// The columns $getprocessdetails defines, as a host reads them back, for the
// tests of both trees: written out here, apart from the library's own table,
// so that a column changed there fails the tests.
#pragma once

#include <vector>

#include "bridge/host_records.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

inline const std::vector<refhost::ColumnInfo> kProcessDetailsColumns = {
    {kTypeInteger, 0, U"ProcessID"},         {kTypeInteger, 0, U"ParentProcessID"},
    {kTypeCharacter, 260, U"Name"},          {kTypeCharacter, 32767, U"ImagePath"},
    {kTypeCharacter, 32767, U"CommandLine"}, {kTypeCharacter, 513, U"UserName"},
    {kTypeInteger, 0, U"SessionID"},         {kTypeInteger, 0, U"Threads"},
    {kTypeInteger, 0, U"Handles"},           {kTypeInteger, 0, U"WorkingSetKB"},
    {kTypeInteger, 0, U"PeakWorkingSetKB"},  {kTypeInteger, 0, U"PrivateKB"},
    {kTypeInteger, 0, U"KernelTimeMs"},      {kTypeInteger, 0, U"UserTimeMs"},
    {kTypeCharacter, 24, U"CreationTime"},   {kTypeInteger, 0, U"PriorityClass"},
};

// Each column's index in a row read back.
enum ProcessDetailsColumn {
    kPid,
    kParent,
    kName,
    kPath,
    kCommandLine,
    kUser,
    kSession,
    kThreads,
    kHandles,
    kWorkingSet,
    kPeak,
    kPrivate,
    kKernel,
    kUserTime,
    kCreated,
    kPriority,
    kColumnCount
};

}  // namespace ludra::testing
