// The script functions, each in a file of its own in its subject's folder.
// Every one has the signature of the calling convention
// (bridge/script_call.h) and its row in the function table
// (bridge/script_functions.cpp).
#pragma once

#include "bridge/script_call.h"

namespace ludra {

void decToHex(const ScriptCall& call, ScriptResult& result);
void hexToDec(const ScriptCall& call, ScriptResult& result);
void getProcessList(const ScriptCall& call, ScriptResult& result);
void getServiceList(const ScriptCall& call, ScriptResult& result);
void getOsVersion(const ScriptCall& call, ScriptResult& result);
void getProcessDetails(const ScriptCall& call, ScriptResult& result);
void getServiceDetails(const ScriptCall& call, ScriptResult& result);
void getSystemInfo(const ScriptCall& call, ScriptResult& result);
void getProcessUsage(const ScriptCall& call, ScriptResult& result);
void endProcess(const ScriptCall& call, ScriptResult& result);
void controlService(const ScriptCall& call, ScriptResult& result);
void getVolumes(const ScriptCall& call, ScriptResult& result);
void getConnections(const ScriptCall& call, ScriptResult& result);
void getNetworkAdapters(const ScriptCall& call, ScriptResult& result);
void getProcessorUsage(const ScriptCall& call, ScriptResult& result);
void getMemoryInfo(const ScriptCall& call, ScriptResult& result);
void setProcessPriority(const ScriptCall& call, ScriptResult& result);
void suspendProcess(const ScriptCall& call, ScriptResult& result);
void resumeProcess(const ScriptCall& call, ScriptResult& result);

// Frees what the functions keep between calls (the last samples of
// $getprocessusage, $getprocessorusage and $getnetworkadapters, the sizes
// the last answers needed, the System32 DLLs loaded): when the library is
// unloaded.
void releaseKeptState() noexcept;

}  // namespace ludra
