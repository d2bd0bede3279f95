#include "core/remote_controller.h"

#include "core/ascii_text.h"
#include "core/interface_cast.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TRemoteController)

TRef<IRemote> TRemoteController::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IRemote>(GetListItem(iIndex));
}

void TRemoteController::BeginPFL() {
    TUpdateBracket bracket(this);
    if (m_pflCount++ == 0)
        Notify("PFL_ON");
}

void TRemoteController::EndPFL() {
    TUpdateBracket bracket(this);
    if (m_pflCount == 0)
        return; // unpaired: a negative count would silence every later switch
    if (--m_pflCount == 0)
        Notify("PFL_OFF");
}

int32_t TRemoteController::GetPFLCount() {
    return LockedGetInteger(m_pflCount);
}

void TRemoteController::ExecuteCommand(const std::string& iCommand) {
    std::string_view text = TrimBlanks(iCommand);
    while (!text.empty()) {
        std::string_view command = text, rest;
        if (size_t separator = text.find(';'); separator != std::string_view::npos) {
            command = text.substr(0, separator);
            rest = text.substr(separator + 1);
        }
        // Blanks before the ";" stay part of the command.
        if (!command.empty())
            NotifyEx("EXECUTE", {TVariant(std::string(command))});
        text = TrimBlanks(rest);
    }
}

void TRemoteController::HandleMessage(const TMessageRef& iMessage) {
    // Replaces the list's handler: changes of the remotes are no list news.
    if (iMessage->GetMessageType() == "REMOTE_COMMAND" && iMessage->GetDataCount() > 0)
        ExecuteCommand(iMessage->GetData(0).AsString());
}

} // namespace kestrova
