#pragma once
// TLiquidCartPlayerForm: the content of one free-layout tile. It shows the title of the tile's
// playlist item, a left click acts on the tile's click target, and it takes the cart players'
// playing colour while the target plays. GUI thread only.

#include "core/contracts/liquid_cartwall.h"
#include "core/contracts/configuration.h"
#include "gui/base_instance_form.h"

class QLabel;

namespace kestrova {

class TLiquidCartPlayerForm : public TBaseInstanceForm {
    KESTROVA_FORM(TLiquidCartPlayerForm)
public:
    TLiquidCartPlayerForm(QWidget* owner, const TRef<ILiquidCartwallItem>& item,
                          const TInstanceRef& instance);
    ~TLiquidCartPlayerForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;

    // Title and colour as the item and its target are now.
    void UpdateDisplay();
    // What a left click does.
    void Click();

    const TRef<ILiquidCartwallItem>& Item() const { return m_item; }
    TColor PlayingColor() const { return m_playingColor; }
    QLabel* Caption() const { return m_caption; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TRef<ILiquidCartwallItem> m_item;
    TRef<ILiquidCartwallClickTarget> m_target;
    TColor m_playingColor = 0;
    TColor m_idleColor = 0;
    QLabel* m_caption = nullptr;
};

} // namespace kestrova
