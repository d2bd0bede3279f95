/*
 * Builds panel layouts from small XML documents and compares the resulting rectangles with ones
 * worked out by hand on a 300 x 200 panel. The controls start under a separate holder widget;
 * building moves the ones the document names to the panel or to a nested container. A layout pass
 * run by hand then places them.
 */
#include "gui/widgets/align_layout.h"
#include "gui/widgets/panel_layout.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// A 300 x 200 panel and the controls a layout may name.
class PanelLayoutTest : public ::testing::Test {
protected:
    PanelLayoutTest() {
        panel.resize(300, 200);
        for (const char* name : {"Top", "Bottom", "Left", "Right", "Client", "Other"}) {
            auto* control = new QWidget(&holder);
            control->setGeometry(5, 5, 40, 40);
            controls.push_back({name, control});
        }
        label = new QLabel("Elapsed", &holder);
        controls.push_back({"Label", label});
    }
    QWidget* Control(const std::string& name) {
        for (auto& [n, c] : controls)
            if (n == name)
                return c;
        return nullptr;
    }
    // Lays out the children of the layout document's root element.
    void Build(const std::string& xml) {
        document = LoadXMLString(xml);
        BuildPanelLayout(&panel, controls, document->DocumentElement().ChildElements(), &panels);
        // The panel is not shown in these tests, so the layout pass is run directly instead of
        // waiting for Qt to do it.
        panel.layout()->setGeometry(panel.rect());
    }

    // Parent of the controls until a layout takes them; a control still here after Build was not
    // named in the document.
    QWidget holder;
    QWidget panel;
    QLabel* label;
    TLayoutControls controls;
    std::vector<QWidget*> panels;
    TRef<XmlDocument> document;
};

TEST_F(PanelLayoutTest, PlacesControlsBySideLikeTheSkinSays) {
    // The order in the document does not decide between sides: top and bottom take the full width
    // first, then left, and the client gets the rest, 300 - 50 by 200 - 20 - 30. Missing names no
    // control and is ignored, or its 99 pixels would shift the others.
    Build(R"(<Layout>
        <Object Name="Client" Align="Client" Margin="0"/>
        <Object Name="Left" Align="Left" Width="50" Margin="0"/>
        <Object Name="Bottom" Align="Bottom" Height="30" Margin="0"/>
        <Object Name="Top" Align="Top" Height="20" Margin="0"/>
        <Object Name="Label" Left="120" Top="60" Width="40" Height="15" Margin="0"/>
        <Object Name="Missing" Align="Top" Height="99"/>
    </Layout>)");
    EXPECT_EQ(Control("Top")->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(Control("Bottom")->geometry(), QRect(0, 170, 300, 30));
    EXPECT_EQ(Control("Left")->geometry(), QRect(0, 20, 50, 150));
    EXPECT_EQ(Control("Client")->geometry(), QRect(50, 20, 250, 150));
    EXPECT_EQ(label->geometry(), QRect(120, 60, 40, 15));
    for (const char* name : {"Top", "Bottom", "Left", "Client"}) {
        EXPECT_EQ(Control(name)->parentWidget(), &panel) << name;
        EXPECT_TRUE(Control(name)->isVisibleTo(&panel)) << name;
    }
    EXPECT_EQ(Control("Other")->parentWidget(), &holder);
}

TEST_F(PanelLayoutTest, StacksInDocumentOrderWithMarginsAndFill) {
    Build(R"(<Layout>
        <Object Name="Top" Align="Top" Height="20" Margin="2" MarginTop="5"/>
        <Object Name="Bottom" Align="Bottom" Height="10" Margin="0"/>
        <Object Name="Other" Align="Bottom" Height="10" Margin="0"/>
        <Object Name="Left" Align="Left" Width="30"/>
        <Object Name="Right" Align="Right" Width="40" MarginLeft="1" MarginRight="0"/>
        <Object Name="Client" Align="Fill" Margin="0"/>
    </Layout>)");
    EXPECT_EQ(Control("Top")->geometry(), QRect(2, 5, 296, 20)); // 27 pixels with margins
    // Bottom controls read top to bottom in document order.
    EXPECT_EQ(Control("Bottom")->geometry(), QRect(0, 180, 300, 10));
    EXPECT_EQ(Control("Other")->geometry(), QRect(0, 190, 300, 10));
    // Without margin attributes: the current margins, 3 pixels a side.
    EXPECT_EQ(Control("Left")->geometry(), QRect(3, 30, 30, 147));
    // The side attributes override single margins and the other two stay at 3: 300 - 0 - 40 gives
    // x 260, and with its left margin the control takes 41 pixels.
    EXPECT_EQ(Control("Right")->geometry(), QRect(260, 30, 40, 147));
    // Fill acts like Client: the width is 300 - 36 - 41 = 223, the height 200 - 27 - 20 = 153.
    EXPECT_EQ(Control("Client")->geometry(), QRect(36, 27, 223, 153));
}

TEST_F(PanelLayoutTest, HiddenControlsTakeNoRoom) {
    Build(R"(<Layout>
        <Object Name="Top" Align="Top" Height="20" Margin="0"/>
        <Object Name="Bottom" Align="Bottom" Height="30" Margin="0"/>
        <Object Name="Client" Align="Client" Margin="0"/>
    </Layout>)");
    // Room is shared out anew on each pass, so the layout is run again after a control is hidden
    // or shown.
    Control("Top")->hide();
    panel.layout()->setGeometry(panel.rect());
    EXPECT_EQ(Control("Client")->geometry(), QRect(0, 0, 300, 170));
    Control("Top")->show();
    Control("Bottom")->hide();
    panel.layout()->setGeometry(panel.rect());
    EXPECT_EQ(Control("Client")->geometry(), QRect(0, 20, 300, 180));
}

TEST_F(PanelLayoutTest, ALabelWithoutSizeSizesItselfAndContainersNest) {
    Build(R"(<Layout>
        <Object Name="Label" Left="10" Top="12"/>
        <Container Align="Right" Width="100" Margin="0">
            <Object Name="Top" Align="Top" Height="25" Margin="0"/>
            <Object Name="Client" Align="Client" Margin="0"/>
        </Container>
    </Layout>)");
    EXPECT_EQ(label->geometry().topLeft(), QPoint(10, 12));
    EXPECT_EQ(label->geometry().size(), label->sizeHint());
    ASSERT_EQ(panels.size(), 1u);
    QWidget* container = panels[0];
    EXPECT_EQ(container->parentWidget(), &panel);
    EXPECT_EQ(container->geometry(), QRect(200, 0, 100, 200));
    // The container has its own layout, run here by hand as for the panel. The rectangles below
    // are relative to the container, so Top is at 0, 0 and not at 200, 0.
    container->layout()->setGeometry(container->rect());
    EXPECT_EQ(Control("Top")->parentWidget(), container);
    EXPECT_EQ(Control("Top")->geometry(), QRect(0, 0, 100, 25));
    EXPECT_EQ(Control("Client")->geometry(), QRect(0, 25, 100, 175));
}

} // namespace
} // namespace kestrova::test
