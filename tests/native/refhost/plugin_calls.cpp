// Playing the library's part in the parameter chain, for tests of the host.
#include "tests/native/refhost/plugin_calls.h"

#include <cstdlib>
#include <cstring>

namespace ludra::refhost::services {

// Links result records into the host's chain and takes them out again, as the library would. A
// record comes from calloc, so its unset fields and its next pointer are zero, and it goes behind
// the last record or becomes the head of an empty chain; a failed allocation gives null and leaves
// the chain alone. unlinkAndFree does not free the carried value, which is the caller's to
// release.
ParamRecord* appendLibraryRecord(ReferenceHost& host, HostValue carried) {
    auto* record = static_cast<ParamRecord*>(std::calloc(1, sizeof(ParamRecord)));
    if (record == nullptr) return nullptr;
    record->value = carried;
    record->state = kRecordMadeByLibrary;
    CallInfo& info = host.callInfo();
    if (info.chainHead == nullptr) {
        info.chainHead = record;
        return record;
    }
    ParamRecord* last = info.chainHead;
    while (last->next != nullptr) last = last->next;
    last->next = record;
    return record;
}

void unlinkAndFree(ReferenceHost& host, ParamRecord* record) {
    CallInfo& info = host.callInfo();
    if (info.chainHead == record) {
        info.chainHead = record->next;
    } else {
        for (ParamRecord* at = info.chainHead; at != nullptr; at = at->next) {
            if (at->next == record) {
                at->next = record->next;
                break;
            }
        }
    }
    // Reached even when the chain did not hold the record, so a record must not be passed here
    // twice.
    std::free(record);
}

}  // namespace ludra::refhost::services
