// The stored form of a cart pad: the "CartSlot" element of TCartPlayerControl, with the older
// forms it still reads.
#include "core/contracts/factory.h"
#include "core/exceptions.h"
#include "core/number_text.h"
#include "core/translate.h"
#include "playout/cart_player_control.h"
#include "playout/cart_player_control_playlist.h"

namespace kestrova {

namespace {

// The trigger kinds in the order they are written for each pad.
constexpr const char* kCartTriggerTypes[] = {"START", "STOP", "FADE"};

} // namespace

XmlElement TCartPlayerControl::SaveAsXML(const TRef<XmlDocument>& iDocument) {
    TReadBracket lock(this);
    XmlElement slot = iDocument->CreateElement("CartSlot");
    slot.AppendChild(m_stack->SaveAsXMLRenamed(iDocument, "Stack", false));
    XmlElement triggers = slot.AddElement("Triggers");
    const std::vector<bool>* kinds[] = {&m_startTriggers, &m_stopTriggers, &m_fadeTriggers};
    for (size_t player = 0; player < m_playerCount; ++player)
        for (size_t kind = 0; kind < 3; ++kind)
            if ((*kinds[kind])[player]) {
                XmlElement trigger = triggers.AddElement("Trigger");
                trigger.SetAttribute("type", kCartTriggerTypes[kind]);
                trigger.SetAttribute("player", std::to_string(player));
            }
    return slot;
}

// A player outside the wall, or a type of no kind, is ignored; a player that is no integer
// raises EConvertError, which ends the load of the slot.
void TCartPlayerControl::ReadTrigger(int32_t iPlayer, const std::string& iType) {
    if (iPlayer < 0 || static_cast<size_t>(iPlayer) >= m_playerCount) return;
    if (iType == "START") SetStartTrigger(iPlayer, true);
    else if (iType == "STOP") SetStopTrigger(iPlayer, true);
    else if (iType == "FADE") SetFadeTrigger(iPlayer, true);
}

void TCartPlayerControl::LoadFromXML(const XmlNode& iXML) {
    {
        TUpdateBracket bracket(this);
        const TPlayerState state = GetState();
        if (state == psPlaying || state == psFading) return;
        TUpdateBracket stackBracket(m_stack.get());
        m_stack->Clear();
        IFactory* factory = Instance()->GetFactory();
        auto addItem = [&](const XmlNode& iItem) {
            if (!factory) throw EMessage(_("No factory"));
            TRef<IPlaylistItem> item = factory->CreatePlaylistItemFromXML(iItem);
            m_stack->Add(IBaseList::TItem(item.get()));
        };
        const std::string name = iXML.NodeName();
        if (name == "CartSlot") {
            for (const XmlElement& child : iXML.ChildElements()) {
                const std::string childName = child.NodeName();
                if (childName == "Content") {
                    std::vector<XmlElement> items = child.ChildElements();
                    if (!items.empty()) addItem(items.front());
                } else if (childName == "Stack") {
                    m_stack->LoadFromXML(child);
                } else if (childName == "Triggers") {
                    for (const XmlElement& trigger : child.ChildElements())
                        ReadTrigger(StrToInt(trigger.GetAttribute("player")), trigger.GetAttribute("type"));
                }
            }
        } else if (name != "EmptySlot") {
            // The oldest form: the element is the item, its triggers inside it.
            for (const XmlElement& child : iXML.ChildElements())
                if (child.NodeName() == "Trigger") ReadTrigger(StrToInt(child.Text()), child.GetAttribute("type"));
            addItem(iXML);
        }
    }
    TUpdateBracket bracket(this);
    LoadFirst();
}

} // namespace kestrova
