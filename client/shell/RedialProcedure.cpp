#include "client/shell/RedialProcedure.h"

int RunRedial(const RedialPlan& plan, IRedialSteps& steps)
{
    if (steps.UserAskedHangUp())
        return 0;
    if (plan.alwaysConnect) {
        if (!steps.CanDial())
            return 0;
        steps.Attempt();
        return 1;
    }
    if (!plan.reconnect)
        return 0;
    int attempts = 0;
    for (int turn = plan.count; turn >= 1; --turn) {
        if (!steps.ReconnectStillOn() || !steps.CanDial())
            continue;
        // Looked at again before every turn: a hang-up asked for, or a line
        // brought back, during the sequence ends it.
        if (steps.UserAskedHangUp() || steps.LineIsFollowed())
            break;
        ++attempts;
        if (steps.Attempt())
            break;
        if (!steps.Pause(plan.intervalSeconds * plan.second))
            break;
    }
    return attempts;
}
