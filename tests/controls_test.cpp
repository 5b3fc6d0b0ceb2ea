// The program's own controls: arithmetic, drawing (pixel checks) and mouse
// rules, on a real Qt under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>

#include "controls/advance_bar.h"
#include "controls/auto_led.h"
#include "controls/bm_shaped_form.h"
#include "controls/control_pictures.h"
#include "controls/dr_label.h"
#include "controls/naked_slider.h"
#include "controls/wfall.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::Click;
using test::Grab;
using test::Mouse;
using test::SaveShot;

// A plain window of a known background colour to hold a control.
std::unique_ptr<QWidget> Host(int w, int h, QColor bg = QColor(10, 200, 10)) {
  // The caller owns the returned window, and controls created with it as parent are deleted along
  // with it, which is why the tests below use plain new for them. Auto-fill is switched on so that
  // the palette colour really gets painted; pixel checks can then tell a control's own drawing
  // from what lies behind it.
  auto host = std::make_unique<QWidget>();
  QPalette pal = host->palette();
  pal.setColor(QPalette::Window, bg);
  host->setPalette(pal);
  host->setAutoFillBackground(true);
  host->resize(w, h);
  return host;
}

// ---- TAdvanceBar ----

TEST(AdvanceBar, PositionStaysWithinItsBoundsAsDocumented) {
  // Each case starts from a valid position of 20, so the expected value can come only from the
  // limit that act runs into: -5 ends at 0 and 1200 ends at 1000.
  struct Case {
    const char* what;
    int start;
    std::function<void(TAdvanceBar&)> act;
    int expect;
  };
  const Case cases[] = {
      {"negative position", 20, [](TAdvanceBar& b) { b.SetPosition(-5); }, 0},
      {"position past max", 20, [](TAdvanceBar& b) { b.SetPosition(1200); }, 1000},
  };
  for (const Case& c : cases) {
    TAdvanceBar bar;
    bar.SetMax(1000);
    bar.SetPosition(c.start);
    c.act(bar);
    EXPECT_EQ(bar.Position(), c.expect) << c.what;
  }
}

// Nothing runs the event loop between a setter and the following PaintCount check, so an accepted
// orientation has to repaint within the call itself.
TEST(AdvanceBar, OrientationTakesOnlyZeroOrOneAndABadValueDoesNotRepaint) {
  auto host = Host(40, 100);
  auto* bar = new TAdvanceBar(host.get());
  host->show();
  // A hidden window does not paint, so without this wait the paint count could stay unchanged for
  // the wrong reason.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  bar->SetOrientation(1);
  const int painted = bar->PaintCount();
  bar->SetOrientation(2);
  EXPECT_EQ(bar->Orientation(), 1);
  EXPECT_EQ(bar->PaintCount(), painted);
  bar->SetOrientation(0);
  EXPECT_EQ(bar->Orientation(), 0);
  EXPECT_GT(bar->PaintCount(), painted);
}

// The level meter as the main window sets it up: 8 x 278, vertical, 0..1000.
TEST(AdvanceBar, LevelMeterDrawsTheBarFromTheBottomToTheLevelLine) {
  auto host = Host(30, 300);
  auto* bar = new TAdvanceBar(host.get());
  bar->setGeometry(10, 10, 8, 278);
  bar->SetOrientation(1);
  bar->SetMax(1000);
  const QColor back(166, 180, 200), navy(0, 0, 128);
  bar->SetBackColor(back);
  bar->SetBarColor(navy);
  host->show();
  struct Case {
    // The bar's area runs from row 2 up to, but not including, row 276, which makes 274 rows.
    // Position 500 of 1000 fills 274 * 500 / 1000 = 137 of them, so the first bar row is 276 - 137
    // = 139. Position 1000 gives 276 - 274 = 2.
    int position, top;  // first bar row; 276 means no bar
  };
  for (const Case c : {Case{0, 276}, Case{500, 139}, Case{1000, 2}}) {
    bar->SetPosition(c.position);
    const QImage img = Grab(bar);
    if (c.position == 500) SaveShot(img, "advance_bar_level_500");
    // At position 0 the top equals the exclusive bottom, so there is no bar row to look at and
    // only the background checks below apply.
    if (c.top < 276) {
      // Columns 2 and 5 are the bar's outermost ones in an 8 pixel wide control: column 0 and
      // column 7 belong to the frame, and columns 1 and 6 are a gap in the back colour.
      EXPECT_EQ(img.pixelColor(3, c.top), navy) << c.position;
      EXPECT_EQ(img.pixelColor(2, 275), navy) << c.position;
      EXPECT_EQ(img.pixelColor(5, 275), navy) << c.position;
    }
    // The row just above the bar must be untouched. For a full bar this is row 1, the gap between
    // the frame and the bar.
    EXPECT_EQ(img.pixelColor(3, c.top - 1), back) << c.position;
    EXPECT_EQ(img.pixelColor(3, 276), back) << c.position;  // the bar's bottom is exclusive
    EXPECT_EQ(img.pixelColor(6, 200), back) << c.position;  // and so is its right edge
    EXPECT_EQ(img.pixelColor(1, 200), back) << c.position;
  }
  // The sunken frame: dark top and left, light right and bottom.
  const QImage img = Grab(bar);
  // The corners show which side wins where two meet: the left line keeps the bottom-left corner,
  // while the top-right corner belongs to the light right line.
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(0, 277), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(3, 0), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(7, 0), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(7, 100), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(3, 277), QColor(Qt::white));
}

// The horizontal case relies on the control's initial orientation, maximum and bar colour, none of
// which is set here, so a change to those defaults shows up in this test.
TEST(AdvanceBar, HorizontalBarGrowsToTheRightAndZeroMaxDrawsOnlyTheTrough) {
  auto host = Host(120, 30);
  auto* bar = new TAdvanceBar(host.get());
  bar->setGeometry(0, 0, 100, 10);
  bar->SetBackColor(Qt::white);
  host->show();
  bar->SetPosition(50);
  QImage img = Grab(bar);
  // The 96 is the width of 100 less 2 pixels at either end, the same margin as in the vertical
  // meter.
  EXPECT_EQ(img.pixelColor(49, 5), QColor(0, 255, 0));  // (96 * 50 / 100) + 2 = 50, exclusive
  EXPECT_EQ(img.pixelColor(50, 5), QColor(Qt::white));
  // With a maximum of 0 the width formula would divide by zero. Pixel 10 lay inside the bar a
  // moment ago, so finding it white shows that the bar is gone.
  bar->SetMax(0);
  img = Grab(bar);
  EXPECT_EQ(img.pixelColor(10, 5), QColor(Qt::white));
}

// ---- TWFall ----

TEST(WFall, WithoutAPictureItShowsItsBackColour) {
  auto host = Host(100, 40);
  auto* wf = new TWFall(host.get());
  wf->setGeometry(10, 10, 80, 15);
  host->show();
  wf->SetBackColor(QColor(0, 0, 255));
  // The window is grabbed here instead of the control: its pixel (40, 15) is the control's own
  // (30, 5), and blue there cannot be the green of the host.
  EXPECT_EQ(Grab(host.get()).pixelColor(40, 15), QColor(0, 0, 255));
}

// A 4 x 3 palette picture whose rows hold the indices 0, 1, 2.
QImage RowPicture(int rows) {
  QImage img(4, rows, QImage::Format_Indexed8);
  img.setColorCount(3);
  img.setColor(0, qRgb(255, 0, 0));
  img.setColor(1, qRgb(0, 255, 0));
  img.setColor(2, qRgb(0, 0, 255));
  // The index repeats every three rows, so taller pictures work too. Four 8-bit pixels fill a
  // 32-bit aligned scan line exactly, so the fill writes no more than the visible pixels.
  for (int y = 0; y < rows; ++y) std::memset(img.scanLine(y), y % 3, img.bytesPerLine());
  return img;
}

// Control and picture are both 4 x 3, so every picture pixel has to land on the control pixel with
// the same coordinates.
TEST(WFall, ShowsThePalettePictureUnscaled) {
  auto host = Host(40, 40);
  auto* wf = new TWFall(host.get());
  wf->setGeometry(0, 0, 4, 3);
  host->show();
  QImage pic = RowPicture(3);
  wf->Fill(&pic);
  QImage img = Grab(wf);
  EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(3, 1), QColor(0, 255, 0));
  EXPECT_EQ(img.pixelColor(3, 2), QColor(0, 0, 255));
  // The picture is declared after the host and is therefore destroyed before it. Clearing it here
  // means the control cannot be left with a pointer to a dead local.
  wf->Fill(nullptr);
}

TEST(WFall, ReportsClicksWithTheirButtonAndPosition) {
  TWFall wf;
  wf.resize(256, 34);
  // The coordinates start at -1, which no click inside the control can produce, so a handler that
  // never ran cannot pass by chance.
  int calls = 0, gotX = -1, gotY = -1;
  Qt::MouseButtons gotButton;
  wf.OnMouseDown = [&](QWidget* sender, Qt::MouseButtons b, Qt::KeyboardModifiers, int x, int y) {
    EXPECT_EQ(sender, &wf);
    ++calls;
    gotButton = b;
    gotX = x;
    gotY = y;
  };
  Click(&wf, QPoint(130, 7), Qt::RightButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(gotButton, Qt::RightButton);
  EXPECT_EQ(gotX, 130);
  EXPECT_EQ(gotY, 7);
}

// ---- TBMShapedForm ----

// A w x h picture of the key colour (bottom-left pixel) with the given
// non-key rectangles.
QImage KeyedPicture(int w, int h, std::initializer_list<QRect> solid) {
  // The rectangles must leave the bottom-left pixel free. If one covered it, the dark blue would
  // become the key and the region would be inverted.
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(255, 90, 41));
  for (const QRect& r : solid) {
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops: QRect(3, 1, 5, 1) fills columns 3 to 7 of row 1.
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) img.setPixel(x, y, qRgb(20, 20, 90));
    }
  }
  return img;
}

TEST(ShapeRegion, EveryRunOfNonKeyPixelsIsOneRectangle) {
  struct Case {
    const char* what;
    QImage picture;
    QRegion expect;
  };
  const Case cases[] = {
      {"all key colour", KeyedPicture(10, 4, {}), QRegion()},
      {"columns 3 to 7 of one row", KeyedPicture(10, 4, {QRect(3, 1, 5, 1)}),
       QRegion(QRect(3, 1, 5, 1))},
      {"a row without key pixels", KeyedPicture(10, 4, {QRect(0, 2, 10, 1)}),
       QRegion(QRect(0, 2, 10, 1))},
      {"a run that reaches the last column", KeyedPicture(10, 4, {QRect(6, 0, 4, 2)}),
       QRegion(QRect(6, 0, 4, 2))},
      {"two runs on a row", KeyedPicture(10, 4, {QRect(0, 0, 2, 1), QRect(5, 0, 2, 1)}),
       QRegion(QRect(0, 0, 2, 1)) + QRegion(QRect(5, 0, 2, 1))},
  };
  for (const Case& c : cases) {
    // QRegion compares the covered area, so the case with two runs can state its expectation as a
    // sum of two rectangles.
    EXPECT_EQ(ShapeRegion(c.picture, 10, 4), c.expect) << c.what;
  }
  // The key is whatever the bottom-left pixel holds, not a fixed colour.
  QImage blue(6, 2, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  // The bottom-left pixel is (0, 1) and stays blue, which leaves (5, 0) as the one pixel that
  // differs from the key.
  blue.setPixel(5, 0, qRgb(1, 2, 3));
  EXPECT_EQ(ShapeRegion(blue, 6, 2), QRegion(QRect(5, 0, 1, 1)));
}

// The refusals are exceptions thrown from the constructor, so a rejected control never comes into
// existence and the window keeps the one it had.
TEST(ShapedForm, RefusesAParentThatIsNoWindowAndASecondOnTheSameWindow) {
  QWidget form;
  auto* inner = new QWidget(&form);
  try {
    TBMShapedForm bad(inner);
    FAIL() << "accepted a parent that is not a window";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Please Drop on a Form");
  }
  auto* first = new TBMShapedForm(&form);
  // Counted after the first control is in place, so that the comparison below reveals a half-built
  // second one left among the window's children.
  const auto before = form.children().size();
  try {
    new TBMShapedForm(&form);
    FAIL() << "accepted a second shaped control";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Please Drop only one TBMShapedForm per Form");
  }
  EXPECT_EQ(form.children().size(), before);
  EXPECT_EQ(first->parentWidget(), &form);
}

// The two pictures are set in this order on purpose: the all-key one has to undo a cut that is
// already in force.
TEST(ShapedForm, CutsTheWindowToThePictureAndKeepsTheRectangleForAllKey) {
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.resize(20, 10);
  auto* shaped = new TBMShapedForm(&form);
  form.show();
  shaped->SetPicture(KeyedPicture(20, 10, {QRect(2, 0, 16, 10)}));
  EXPECT_EQ(form.mask(), QRegion(QRect(2, 0, 16, 10)));
  shaped->SetPicture(KeyedPicture(20, 10, {}));
  // A window without a mask also reports an empty region, so empty stands here for the full
  // rectangle.
  EXPECT_TRUE(form.mask().isEmpty());
}

TEST(ShapedForm, DragsTheWindowWithTheLeftButtonAloneOnly) {
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.resize(60, 40);
  auto* shaped = new TBMShapedForm(&form);
  // The last row, 39, is left in the key colour, which keeps the bottom-left pixel a key pixel
  // while the press at (10, 10) falls on the solid part.
  shaped->SetPicture(KeyedPicture(60, 40, {QRect(0, 0, 60, 39)}));
  form.move(100, 100);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  struct Case {
    const char* what;
    Qt::MouseButtons held;
    Qt::KeyboardModifiers mods;
    QPoint expect;
  };
  // The window moves by the distance between press and move: (17, 5) - (10, 10) = (7, -5), so
  // (100, 100) becomes (107, 95).
  const Case cases[] = {
      {"right button", Qt::RightButton, Qt::NoModifier, QPoint(100, 100)},
      {"left with Ctrl", Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100)},
      {"left and right", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, QPoint(100, 100)},
      {"left alone", Qt::LeftButton, Qt::NoModifier, QPoint(107, 95)},
  };
  for (const Case& c : cases) {
    form.move(100, 100);
    // An event names one button as its cause besides the set being held. For left and right
    // together the left one is the cause, so the refusal has to come from the held set.
    const auto button = (c.held & Qt::LeftButton) ? Qt::LeftButton : Qt::RightButton;
    Mouse(shaped, QEvent::MouseButtonPress, QPoint(10, 10), button, c.held, c.mods);
    // Qt reports a move with no causing button, and a release with a held set that no longer
    // includes the released one; the events here follow that.
    Mouse(shaped, QEvent::MouseMove, QPoint(17, 5), Qt::NoButton, c.held, c.mods);
    Mouse(shaped, QEvent::MouseButtonRelease, QPoint(17, 5), button, Qt::NoButton, c.mods);
    EXPECT_EQ(form.pos(), c.expect) << c.what;
    EXPECT_FALSE(shaped->Dragging()) << c.what;
  }
  // After the release, a move with the button held does nothing.
  form.move(100, 100);
  Mouse(shaped, QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(form.pos(), QPoint(100, 100));
  shaped->SetMoveable(false);
  Mouse(shaped, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
  Mouse(shaped, QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(form.pos(), QPoint(100, 100));
}

TEST(ShapedForm, SizesItselfToThePictureFromTheFirstPaint) {
  QWidget form;
  TBMShapedForm* s = new TBMShapedForm(&form);
  // Called directly, so the test needs neither a shown window nor a picture to check the sizing
  // flags.
  s->NormalizeSizing();  // as the first paint does
  EXPECT_TRUE(s->AutoSize());
  EXPECT_FALSE(s->Stretch());
}

// ---- TNakedSlider ----

// The calibration dialog's amplitude slider: 13 x 200, 0..100, Thickness 2.
std::unique_ptr<QWidget> LevEqHost(TNakedSlider** out) {
  // The slider handed back through out belongs to the returned window, so the caller must hold on
  // to the window for as long as it uses the slider.
  auto host = Host(60, 240, QColor(235, 237, 243));
  auto* s = new TNakedSlider(host.get());
  s->setGeometry(20, 20, 13, 200);
  s->SetThumbStyle(tsStdHBar);
  host->show();
  *out = s;
  return host;
}

TEST(NakedSlider, GeometryOfTheAmplitudeSlider) {
  TNakedSlider* s;
  auto host = LevEqHost(&s);
  s->SetPosition(50);
  // The two-point form of QRect includes both corners, so the trench covers columns 4 to 7: an
  // edge on either side and two columns of fill, matching Thickness 2.
  EXPECT_EQ(s->TrenchEdges(), QRect(QPoint(4, 6), QPoint(7, 193)));
  // The 26 x 13 thumb is wider than the 13 pixel control, so its left is (13 - 26) / 2, cut to -6,
  // and its sides are clipped. Its top agrees with (200 - 13) * 50 / 100 = 93.5, cut to 93.
  EXPECT_EQ(s->ThumbRect(), QRect(-6, 93, 26, 13));
  const QImage img = Grab(s);
  SaveShot(img, "naked_slider_levEq_50");
  EXPECT_EQ(img.pixelColor(5, 30), QColor(192, 192, 192));  // trench fill
  EXPECT_EQ(img.pixelColor(4, 30), QColor(44, 44, 44));     // lowered: dark left edge
  EXPECT_EQ(img.pixelColor(7, 30), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(0, 30), QColor(235, 237, 243));  // the parent's background
  // The thumb covers the trench where it sits, and only there.
  EXPECT_NE(img.pixelColor(5, 99), QColor(192, 192, 192));
  // The thumb now spans rows 0 to 12, so row 99, which it covered before at rows 93 to 105, must
  // show bare trench again.
  s->SetPosition(100);
  const QImage top = Grab(s);
  EXPECT_EQ(top.pixelColor(5, 99), QColor(192, 192, 192));
  EXPECT_EQ(s->ThumbRect().top(), 0);
}

// A handler cannot take the call as proof of a new position: the refused 150 counts as the second
// change although 40 stays.
TEST(NakedSlider, OutOfRangePositionStaysButStillCallsOnChange) {
  TNakedSlider s;
  int changes = 0;
  s.OnChange = [&](TNakedSlider*) { ++changes; };
  s.SetPosition(40);
  s.SetPosition(150);
  EXPECT_EQ(s.Position(), 40);
  EXPECT_EQ(changes, 2);
}

TEST(NakedSlider, ClickStepsOneTowardTheClickAndOnlyTheLeftButtonCounts) {
  struct Case {
    const char* what;
    bool vertical;
    // An offset of 40 is well clear of the thumb, so the press counts as a step and does not start
    // a drag.
    QPoint at;  // relative to the thumb's centre
    Qt::MouseButton button;
    int expect;
    int upEvents;
  };
  // On a vertical slider the higher values are at the top, so a click below the thumb takes 50
  // down to 49. The right button neither moves the slider nor raises OnMouseUp.
  const Case cases[] = {
      {"vertical, below", true, {0, 40}, Qt::LeftButton, 49, 1},
      {"vertical, above", true, {0, -40}, Qt::LeftButton, 51, 1},
      {"horizontal, right", false, {40, 0}, Qt::LeftButton, 51, 1},
      {"horizontal, left", false, {-40, 0}, Qt::LeftButton, 49, 1},
      {"vertical, right button", true, {0, 40}, Qt::RightButton, 50, 0},
  };
  for (const Case& c : cases) {
    auto host = Host(240, 240);
    auto* s = new TNakedSlider(host.get());
    // The shape alone makes the slider horizontal or vertical here; SetOrientation is not called.
    s->setGeometry(10, 10, c.vertical ? 15 : 200, c.vertical ? 200 : 15);
    host->show();
    s->SetPosition(50);
    int ups = 0;
    s->OnMouseUp = [&](QWidget*, Qt::MouseButtons, Qt::KeyboardModifiers, int, int) { ++ups; };
    // Read after SetPosition, because the offsets in the table are relative to where the thumb
    // sits at 50.
    const QRect t = s->ThumbRect();
    const QPoint centre(t.left() + t.width() / 2, t.top() + t.height() / 2);
    Click(s, centre + c.at, c.button);
    EXPECT_EQ(s->Position(), c.expect) << c.what;
    EXPECT_EQ(ups, c.upEvents) << c.what;
  }
}

TEST(NakedSlider, DraggingTheThumbFollowsThePointer) {
  auto host = Host(60, 240);
  auto* s = new TNakedSlider(host.get());
  s->setGeometry(10, 10, 15, 200);
  host->show();
  s->SetPosition(50);
  // Pressing on the thumb itself is what starts a drag; a press beside it would only step.
  const QPoint grip = s->ThumbRect().center();
  Mouse(s, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(s->Dragging());
  // f = (H - HalfTH - y) / (H - HalfTH) = (200 - 2 - 50) / 198; 0.7474 x 100 -> 75
  Mouse(s, QEvent::MouseMove, QPoint(grip.x(), 50), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(s->Position(), 75);
  EXPECT_EQ(s->ThumbRect().top(), 50 - 2);  // the thumb follows the pointer itself
  // Above the control the formula gives (198 + 30) / 198, more than 1, so the result has to be
  // limited to the maximum.
  Mouse(s, QEvent::MouseMove, QPoint(grip.x(), -30), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(s->Position(), 100);  // clamped
  // No move precedes this point, so the release must set the position as well: (198 - 198) / 198 =
  // 0.
  Mouse(s, QEvent::MouseButtonRelease, QPoint(grip.x(), 198), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(s->Position(), 0);
  EXPECT_FALSE(s->Dragging());
}

TEST(NakedSlider, ColourRampFollowsThePosition) {
  struct Case {
    int position, min, max;
    QColor expect;
  };
  // The k values fit 256 + 760 * position / 100, so 50 gives 636. Red then rises with full green,
  // 636 - 512 = 124; at 1016 green has fallen to 255 - (1016 - 768) = 7. Positions outside the
  // range are allowed and end on the ramp's first or last colour.
  const Case cases[] = {
      {0, 0, 100, QColor(0, 255, 255)},    // k 256: cyan
      {100, 0, 100, QColor(255, 7, 0)},    // k 1016: red with a little green
      {50, 0, 100, QColor(124, 255, 0)},   // k 636
      {-400, 0, 100, QColor(0, 0, 255)},   // k below the ramp: its first colour
      {500, 0, 100, QColor(255, 0, 255)},  // k above the ramp: its last colour
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SliderRampColor(c.position, c.min, c.max), c.expect) << c.position;
  }
}

// The setters refuse in two ways: a thickness that is too large is ignored without notice, while a
// bad thumb style throws. In both cases the old value stays.
TEST(NakedSlider, SettersRefuseValuesOutsideTheirRange) {
  TNakedSlider s;
  s.SetThickness(13);
  EXPECT_EQ(s.Thickness(), 2);
  s.SetThickness(12);
  EXPECT_EQ(s.Thickness(), 12);
  try {
    s.SetThumbStyle(18);
    FAIL() << "accepted thumb style 18";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "TNakedSlider.SetThumbStyle: Bad value");
  }
  EXPECT_EQ(s.ThumbStyle(), tsBar3);
  // Steps: a page never below a line, and no step above the range.
  s.SetStepPage(5);
  EXPECT_EQ(s.StepPage(), 5);
  EXPECT_EQ(s.StepLine(), 1);
  // A page step of 5 still fits in a range of 50, so lowering the maximum must leave it alone.
  s.SetMax(50);
  EXPECT_EQ(s.StepPage(), 5);
}

// Unlike SetPosition, which ignores a value outside the range, these moves stop at the limit. A
// negative amount goes the other way: 100 - 30 = 70.
TEST(NakedSlider, Moves) {
  TNakedSlider s;
  s.MoveUp(200);
  EXPECT_EQ(s.Position(), 100);
  s.MoveUp(-30);
  EXPECT_EQ(s.Position(), 70);
  s.MoveDown(500);
  EXPECT_EQ(s.Position(), 0);
}

TEST(NakedSlider, TurningHorizontalSwapsTheSizeAndTheThumb) {
  auto host = Host(240, 240);
  auto* s = new TNakedSlider(host.get());
  s->setGeometry(0, 0, 15, 100);
  host->show();
  s->SetOrientation(orHorizontal);
  EXPECT_EQ(s->size(), QSize(100, 15));
  // The thumb turns with the slider: tsBar3 is the flat 10 x 5 picture for vertical use and tsBar1
  // the upright 5 x 10 one.
  EXPECT_EQ(s->ThumbStyle(), tsBar1);
  s->SetOrientation(orVertical);
  EXPECT_EQ(s->size(), QSize(15, 100));
  EXPECT_EQ(s->ThumbStyle(), tsBar3);
  // A resize picks the orientation from the new shape.
  s->resize(150, 20);
  // Lets whatever the resize has queued run before the orientation is read; 150 x 20 is wider than
  // high, so horizontal is expected.
  QApplication::processEvents();
  EXPECT_EQ(s->Orientation(), orHorizontal);
}

TEST(NakedSlider, ThumbPicturesHaveTheirSizesAndMatchingMasks) {
  struct Case {
    const char* name;
    QSize size;
  };
  // The odd spellings such as bar3 and STDDOWN are deliberate: the lookup must not depend on upper
  // or lower case.
  const Case cases[] = {{"Bar1", {5, 10}},      {"bar3", {10, 5}},     {"Circle1", {8, 8}},
                        {"Diamond2", {12, 12}}, {"StdHBar", {26, 13}}, {"StdLeftRight", {26, 12}},
                        {"STDDOWN", {13, 26}}};
  // One 30 pixel cell for each of the 18 pictures. The largest side is 26, so with the 2 pixel
  // offset a picture ends at 28 and stays within its cell.
  QImage sheet(18 * 30, 30, QImage::Format_RGB32);
  sheet.fill(QColor(235, 237, 243));
  QPainter p(&sheet);
  for (const Case& c : cases) {
    const ThumbPicture pic = ThumbPictureNamed(c.name);
    // A wrong size ends the test here, before the loops below could read pixels outside either
    // picture.
    ASSERT_EQ(pic.thumb.size(), c.size) << c.name;
    ASSERT_EQ(pic.mask.size(), c.size) << c.name;
    for (int y = 0; y < c.size.height(); ++y) {
      for (int x = 0; x < c.size.width(); ++x) {
        // Black in the mask marks the shape and white the surroundings. The thumb must be pure
        // black outside the shape and may not use pure black inside it, so the two pictures always
        // agree on the outline.
        const bool shape = pic.mask.pixelColor(x, y) == QColor(Qt::black);
        if (!shape) {
          EXPECT_EQ(pic.mask.pixelColor(x, y), QColor(Qt::white)) << c.name;
          EXPECT_EQ(pic.thumb.pixelColor(x, y), QColor(Qt::black)) << c.name;
        } else {
          EXPECT_NE(pic.thumb.pixelColor(x, y), QColor(Qt::black)) << c.name;
        }
      }
    }
  }
  // An unknown name yields a null picture, not an exception.
  EXPECT_TRUE(ThumbPictureNamed("Bar9").thumb.isNull());
  int x = 2;
  for (const char* n : {"Bar1", "Bar2", "Bar3", "Bar4", "Circle1", "Square1", "Diamond1",
                        "Diamond2", "Diamond3", "Diamond4", "StdDown", "StdUp", "StdVBar",
                        "StdUpDown", "StdLeft", "StdRight", "StdHBar", "StdLeftRight"}) {
    const ThumbPicture pic = ThumbPictureNamed(n);
    p.drawImage(x, 2, pic.thumb);
    x += 30;
  }
  // Painting has to be finished before the sheet is read for scaling.
  p.end();
  SaveShot(sheet.scaled(sheet.size() * 3), "slider_thumbs_x3");
}

// ---- TAutoLed ----

TEST(AutoLed, PicturesTakeTheLampAndBackgroundColours) {
  TAutoLed led;
  led.SetTrueColor(Qt::red);
  led.SetBColor(QColor(235, 237, 243));
  // The colours are set before the pictures are fetched, so these references show the final ones.
  // Index 0 is lit and 1 unlit, the same numbering ColorTemp uses.
  const QImage& lit = led.LedBitmap(0);
  const QImage& unlit = led.LedBitmap(1);
  EXPECT_EQ(lit.size(), QSize(16, 16));
  EXPECT_EQ(lit.pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(unlit.pixelColor(8, 8), QColor(192, 192, 192));
  // These points lie outside the round lamp, so they take the background colour and not the lamp
  // colour.
  for (const QPoint c : {QPoint(1, 1), QPoint(15, 15), QPoint(1, 15), QPoint(15, 1)}) {
    EXPECT_EQ(lit.pixelColor(c), QColor(235, 237, 243));
  }
  QImage sheet(40, 20, QImage::Format_RGB32);
  sheet.fill(QColor(235, 237, 243));
  // Each temporary painter ends with its statement, which matters because an image can have only
  // one active painter at a time.
  QPainter(&sheet).drawImage(2, 2, lit);
  QPainter(&sheet).drawImage(22, 2, unlit);
  SaveShot(sheet.scaled(sheet.size() * 6), "auto_led_lit_unlit_x6");
}

// The timer needs Blink and Value together, so each is switched separately here. Value alone gives
// a steady light.
TEST(AutoLed, BlinksOnlyWhileOnAndStopsUnlit) {
  TAutoLed led;
  led.SetInterval(20);
  led.ChangeBlink(true);
  EXPECT_FALSE(led.TimerRunning());  // Blink on, Value off: unlit, no timer
  EXPECT_EQ(led.ColorTemp(), 1);
  int ticks = 0;
  led.OnTimer = [&](QObject*) { ++ticks; };
  led.ChangeValue(true);
  EXPECT_TRUE(led.TimerRunning());
  // The event loop has not run since the change, so no tick can have switched the lamp yet.
  EXPECT_EQ(led.ColorTemp(), 0);  // starts lit
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 2000));
  led.ChangeValue(false);
  EXPECT_FALSE(led.TimerRunning());
  // Switching off must leave the lamp unlit whichever phase the blinking had reached.
  EXPECT_EQ(led.ColorTemp(), 1);
  led.ChangeBlink(false);
  led.ChangeValue(true);
  EXPECT_FALSE(led.TimerRunning());
  EXPECT_EQ(led.ColorTemp(), 0);
}

// ---- TDRLabel ----

TEST(DRLabel, DrawsShadowThenTextAndNothingWhenTheTextHasTheLabelColour) {
  auto host = Host(200, 60, Qt::white);
  auto* l = new TDRLabel("MMMM", host.get());
  l->setFont(QFont(l->font().family(), 20));
  l->setGeometry(0, 0, 200, 60);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, Qt::white);
  l->setPalette(pal);
  l->SetFontColor(Qt::black);
  l->SetShadowColor(Qt::red);
  l->SetDeep(2);
  host->show();
  // Only exact matches count. Smoothed edge pixels have mixed colours and are left out, so the
  // checks below ask for modest minimums instead of exact numbers.
  auto count = [](const QImage& img, QColor c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
    }
    return n;
  };
  QImage img = Grab(l);
  SaveShot(img, "dr_label_shadow");
  EXPECT_GT(count(img, Qt::black), 20);
  // The text is drawn over the shadow, so only the part that sticks out stays red, hence the lower
  // minimum.
  EXPECT_GT(count(img, Qt::red), 5);
  l->SetCtl3D(false);
  img = Grab(l);
  EXPECT_EQ(count(img, Qt::red), 0);
  // White is also the label's Window colour, the case in which nothing is drawn.
  l->SetFontColor(Qt::white);
  img = Grab(l);
  EXPECT_EQ(count(img, Qt::black), 0);
  // A depth of 3 is refused without notice and the earlier 2 stays.
  l->SetDeep(3);
  EXPECT_EQ(l->Deep(), 2);
}

}  // namespace
}  // namespace zerun
