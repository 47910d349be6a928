/*
 * Tests for a zoom layer that wraps a page: pinch gestures and keyboard shortcuts change its
 * scale, a badge shows the current percentage and goes back to 100% when clicked, and the scale is
 * kept between 1 and 4. The fixture builds a real, shown window so the layer has a size and
 * visible children. Each test drives the layer through events sent to its page or through its
 * scale setters, then reads back scale(), badge() and child().
 */
#include "widgets/velk_zoom.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tovio {
namespace {

// A window whose whole content is a zoom layer around a page with a field and a button.
struct ZoomTest : ::testing::Test {
    // The raw pointers below are owned through Qt parenting: the page goes into the layer and the
    // layer into the window's layout, so the window member frees them all when the fixture ends.
    ZoomTest() {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        field = new QLineEdit;
        button = new QPushButton(QStringLiteral("Press"));
        column->addWidget(field);
        column->addWidget(button);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        zoom = new VelkZoom(page);
        layout->addWidget(zoom);
        window.resize(600, 400);
        window.show();
        // Waiting for exposure lets the visibility and geometry checks below run against a shown,
        // laid-out window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void pinch(qreal value) {
        // The gesture goes to the page, not the layer, so every pinch here lands on content; the
        // tests expect a value of 0.5 to multiply the scale by 1.5.
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                  2, QPointF(100, 100), QPointF(100, 100),
                                  zoom->mapToGlobal(QPointF(100, 100)), value, QPointF());
        QApplication::sendEvent(zoom->child(), &event);
    }

    QWidget window;
    VelkZoom* zoom;
    QLineEdit* field;
    QPushButton* button;
};

TEST(VelkZoomBadge, TextIsPercentThenArrowTo100) {
    EXPECT_EQ(VelkZoom::badgeText(1.8), QStringLiteral("180%  →  100%"));
    EXPECT_EQ(VelkZoom::badgeText(1.5), QStringLiteral("150%  →  100%"));
    EXPECT_EQ(VelkZoom::badgeText(4), QStringLiteral("400%  →  100%"));
}

TEST_F(ZoomTest, PinchEnlargesAndTheBadgeResets) {
    pinch(0.5);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.5);
    ASSERT_TRUE(zoom->badge()->isVisible());
    EXPECT_EQ(zoom->badge()->text(), QStringLiteral("150%  →  100%"));
    // The badge sits at the top right, 6 below the top and 10 from the right edge.
    EXPECT_EQ(zoom->badge()->geometry().top(), 6);
    // Qt's right() is left + width - 1, so a 10-pixel gap to the right edge means right() == width
    // - 11.
    EXPECT_EQ(zoom->badge()->geometry().right(), zoom->width() - 10 - 1);

    // Enlarged, the page is still the same, usable page.
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    QTest::mouseClick(zoom->badge(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1);
    EXPECT_FALSE(zoom->badge()->isVisible());
    // Back at normal size the page sits in the layer again, as it did, with what was typed.
    EXPECT_EQ(zoom->child()->parentWidget(), zoom);
    EXPECT_TRUE(zoom->child()->isVisible());
    EXPECT_EQ(zoom->child()->size(), zoom->size());
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

TEST_F(ZoomTest, ScaleStaysWithinOneAndFourAndTinyScalesShowNoBadge) {
    struct Case {
        qreal asked;
        qreal scale;
        bool badge;
    };
    for (const auto c :
         {Case{9, 4, true}, Case{0.2, 1, false}, Case{1.005, 1, false}, Case{1.8, 1.8, true}}) {
        // Resetting first makes each case start from 1 instead of inheriting the previous case's
        // scale.
        zoom->reset();
        zoom->setScale(c.asked);
        EXPECT_DOUBLE_EQ(zoom->scale(), c.scale) << c.asked;
        EXPECT_EQ(zoom->badge()->isVisible(), c.badge) << c.asked;
    }
    zoom->reset();
    pinch(0.5);
    // Two pinches multiply: 1.5 × 1.5 = 2.25, not 1 + 0.5 + 0.5 = 2.
    pinch(0.5);
    EXPECT_DOUBLE_EQ(zoom->scale(), 2.25);  // gestures add up
}

TEST_F(ZoomTest, WheelDoesNotZoom) {
    QWheelEvent wheel(QPointF(50, 50), zoom->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // A Ctrl-held wheel notch (angle delta 120) sent to the page must leave the scale at 1.
    QApplication::sendEvent(zoom->child(), &wheel);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1);
}

TEST_F(ZoomTest, KeysZoomInAndBackToNormal) {
    // Focus is put in the page so the Ctrl key clicks sent to the window reach it; one Ctrl+= step
    // gives 1.25 and Ctrl+0 returns to 1.
    zoom->child()->setFocus();
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.25);
    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1);
}

TEST_F(ZoomTest, GoingAwayWhileEnlargedTakesThePageWithIt) {
    // QPointer turns null once the page is destroyed, so this checks that deleting the layer while
    // enlarged deletes the page as well.
    QPointer<QWidget> page = zoom->child();
    zoom->setScale(2);
    delete zoom;
    EXPECT_TRUE(page.isNull());
}

}  // namespace
}  // namespace tovio
