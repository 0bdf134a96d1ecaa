// One service's configuration, as $getservicedetails gives it: its start
// type, whether an automatic start is delayed, the command it is started
// with, its account and its description.
#pragma once

#include "platform/win_api.h"
#include "glue/heap_block.h"

namespace ludra {

struct ServiceConfiguration {
    bool known = false;  // false: the service could not be opened or its configuration read
    DWORD startType = 0;
    bool delayedStartKnown = false;
    bool delayedStart = false;
    // Texts inside the reader's blocks, valid until its next read; empty
    // when Windows gave none.
    const char16_t* binaryPath = u"";
    const char16_t* account = u"";
    bool descriptionKnown = false;
    const char16_t* description = u"";
};

// Reads configurations one service after another, reusing its blocks, so
// that a listing allocates only for the largest answer it meets. Each query
// is sized by its own answer: asked with the block at hand, and asked again
// (a few times at most) in a block of the size Windows said it needs.
class ServiceConfigReader {
public:
    enum class Read { Done, OutOfMemory };

    // Opens `serviceName` with SERVICE_QUERY_CONFIG on `manager` and reads
    // it into `configuration`. A service one may not query, or one removed
    // meanwhile, gives an unknown configuration without a report; any other
    // failure of a call is reported (with the call's name) and leaves what
    // it would have given unknown. Done also then; OutOfMemory when a block
    // could not be had.
    Read read(SC_HANDLE manager, const char16_t* serviceName, ServiceConfiguration& configuration);

private:
    enum class Query { Answered, Unanswered, OutOfMemory };
    Query queryConfig(SC_HANDLE service);
    Query queryConfig2(SC_HANDLE service, DWORD level, HeapArray<unsigned char>& block,
                       const char16_t* apiName);

    HeapArray<unsigned char> config_;
    HeapArray<unsigned char> description_;
    HeapArray<unsigned char> delayed_;
    // A Windows that does not know the delayed-start level is not asked
    // again for every automatic service.
    bool delayedLevelUnknown_ = false;
};

}  // namespace ludra
