#include "sysinfo/services/service_steps.h"

#include "sysinfo/script_words.h"

namespace ludra {
namespace {

constexpr ServiceStep kStart = {SERVICE_RUNNING,
                                {SERVICE_START_PENDING, SERVICE_CONTINUE_PENDING},
                                0,
                                ERROR_SERVICE_ALREADY_RUNNING,
                                u"StartServiceW",
                                u"Start given up"};
constexpr ServiceStep kStop = {SERVICE_STOPPED,      {SERVICE_STOP_PENDING, 0},
                               SERVICE_CONTROL_STOP, ERROR_SERVICE_NOT_ACTIVE,
                               u"ControlService",    u"Stop given up (running again)"};
constexpr ServiceStep kPause = {SERVICE_PAUSED,        {SERVICE_PAUSE_PENDING, 0},
                                SERVICE_CONTROL_PAUSE, 0,
                                u"ControlService",     u"Pause given up (running again)"};
constexpr ServiceStep kContinue = {SERVICE_RUNNING,          {SERVICE_CONTINUE_PENDING, 0},
                                   SERVICE_CONTROL_CONTINUE, 0,
                                   u"ControlService",        u"Continue given up (paused again)"};

struct PendingState {
    DWORD state;
    PendingStateTexts texts;
};
constexpr PendingState kPendingStates[] = {
    {SERVICE_START_PENDING, {u"Stopped while start pending", u"the service is starting"}},
    {SERVICE_STOP_PENDING, {u"Stopped while stop pending", u"the service is stopping"}},
    {SERVICE_CONTINUE_PENDING, {u"Stopped while continue pending", u"the service is continuing"}},
    {SERVICE_PAUSE_PENDING, {u"Stopped while pause pending", u"the service is pausing"}},
};

struct NamedAction {
    const char16_t* word;  // in lower case
    ServiceAction action;
};
constexpr NamedAction kActions[] = {
    {u"start", ServiceAction::Start},     {u"stop", ServiceAction::Stop},
    {u"pause", ServiceAction::Pause},     {u"continue", ServiceAction::Continue},
    {u"restart", ServiceAction::Restart},
};

}  // namespace

bool readServiceAction(const char16_t* word, ServiceAction& action) {
    for (const NamedAction& named : kActions) {
        if (isScriptWord(word, named.word)) {
            action = named.action;
            return true;
        }
    }
    return false;
}

const ServiceStep& firstStepOf(ServiceAction action) {
    switch (action) {
        case ServiceAction::Start: return kStart;
        case ServiceAction::Pause: return kPause;
        case ServiceAction::Continue: return kContinue;
        case ServiceAction::Stop:
        case ServiceAction::Restart: break;
    }
    return kStop;
}

const ServiceStep& startStep() {
    return kStart;
}

DWORD serviceAccessFor(ServiceAction action) {
    switch (action) {
        case ServiceAction::Start: return SERVICE_START | SERVICE_QUERY_STATUS;
        case ServiceAction::Stop: return SERVICE_STOP | SERVICE_QUERY_STATUS;
        case ServiceAction::Pause:
        case ServiceAction::Continue: return SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS;
        case ServiceAction::Restart: break;
    }
    return SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS;
}

const PendingStateTexts* pendingStateTexts(DWORD state) {
    for (const PendingState& pending : kPendingStates) {
        if (pending.state == state) return &pending.texts;
    }
    return nullptr;
}

bool onTheWay(const ServiceStep& step, DWORD state) {
    return state != 0 && (state == step.onTheWay[0] || state == step.onTheWay[1]);
}

}  // namespace ludra
