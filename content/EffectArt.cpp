/*
 * Draws the picture of an effect with QPainter, finding the drawing function by the effect's id in
 * the table at the end. Each function builds its picture through Strip, with one callback per
 * frame, or through Still for a single frame, and shares helpers for particles, holes, shadows and
 * gloss. Random placement comes from sequences with fixed seeds that are restarted inside the
 * frame callback, so things keep their place from frame to frame unless the frame number is mixed
 * in. Holes are cleared to transparent, and what must lie over the live picture is drawn after
 * them.
 */
#include "content/EffectArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPolygonF>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "content/ArtKit.h"

namespace vidorra::content {

namespace {

constexpr double kPi = 3.14159265358979;

// Animated overlays are drawn at half the working size and scaled up by the program: soft
// shapes lose nothing and the packages stay small.
constexpr int kHalfW = 240;
// At 240 × 180 a frame has a quarter of the pixels of a 480 × 360 one. The particle drawers take
// their ranges and wrap heights from these two values, but Fireworks has fixed burst centres laid
// out for this size, so changing the size means moving those too.
constexpr int kHalfH = 180;
// Frames and scenes are drawn at the working size, where their edges stay crisp.
constexpr int kFullW = 480;
constexpr int kFullH = 360;
// Face pictures: a face rectangle is square.
constexpr int kFace = 240;

// Particles that travel vertically and come back to where they started after the last frame
// (each travels a whole number of picture heights), so looping animations have no jump.
// `direction` is +1 for falling and -1 for rising; `draw` gets the position, the particle's
// index and its size in 0..1.
void Particles(QPainter& p, int frame, int frames, int count, uint32_t seed, int direction,
               const std::function<void(QPainter&, QPointF, int, double)>& draw) {
  // The sequence restarts from the same seed in every frame, which gives particle i the same x,
  // start height and size throughout the loop. The three draws per particle must keep their number
  // and order, or every later particle changes as well.
  Sequence s(seed);
  for (int i = 0; i < count; ++i) {
    const double x = s.Range(0, kHalfW);
    const double y0 = s.Range(0, kHalfH);
    const double size = s.Next();
    const int laps = size > 0.6 ? 2 : 1;  // nearer (bigger) particles move faster
    // One lap in 6 frames is 180 / 6 = 30 units a frame, two laps are 60. A falling particle that
    // starts at 100 with one lap is at 190 in frame 3, which wraps to 10. Frame 6 would give a
    // whole multiple of the height, the start again, so the last frame leads back into frame 0.
    double y = std::fmod(y0 + direction * frame * kHalfH * laps / static_cast<double>(frames), kHalfH);
    // fmod keeps the sign of its first argument, so a rising particle can come out negative: a
    // start at 20 less 30 gives −10, which becomes 170. After this y lies between 0 and the
    // height.
    if (y < 0) y += kHalfH;
    // Copies one height above and below let a shape that crosses an edge show up at the opposite
    // edge: at y = 175 a large bubble is cut off at the bottom, and its copy at −5 fills in the
    // top. Whatever a callback derives from the position's y must therefore repeat every 180
    // units, or the copies would not match.
    for (double shift : {-kHalfH * 1.0, 0.0, kHalfH * 1.0}) draw(p, QPointF(x, y + shift), i, size);
  }
}

// Fades from the full colour in the middle over three quarters of its alpha at half the radius to
// nothing at the rim; alpha 235 becomes 176 half-way. The painter is left with no pen and with
// this gradient as its brush, so a caller that goes on drawing has to set its own.
void SoftDot(QPainter& p, QPointF c, double r, const QColor& colour) {
  QRadialGradient g(c, r);
  g.setColorAt(0, colour);
  g.setColorAt(0.5, WithAlpha(colour, colour.alpha() * 3 / 4));
  g.setColorAt(1, WithAlpha(colour, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, r, r);
}

// ---- Animations ----

QImage FallingSnow() {
  // The frame count is given both to Strip and to Particles, and the two must agree. If they
  // differed, the particles would not have finished their laps when the strip starts again and the
  // loop would jump.
  return Strip(kHalfW, kHalfH, 6, [](QPainter& p, int k) {
    Particles(p, k, 6, 70, 11, +1, [](QPainter& q, QPointF c, int i, double size) {
      // Sways up to 3 pixels to each side, two full waves per picture height, so the copies one
      // height away sway alike. Adding the index i puts the flakes out of step with one another.
      const double drift = 3 * std::sin(c.y() / kHalfH * 4 * kPi + i);
      SoftDot(q, c + QPointF(drift, 0), 1.5 + 2.5 * size, QColor(255, 255, 255, 235));
    });
  });
}

QImage FloatingHearts() {
  const QColor colours[] = {QColor(235, 40, 90), QColor(255, 105, 150), QColor(210, 30, 60), QColor(255, 150, 180)};
  return Strip(kHalfW, kHalfH, 6, [&](QPainter& p, int k) {
    // Direction −1 makes the hearts rise. The colour follows from the index, so a heart keeps it
    // over all frames.
    Particles(p, k, 6, 16, 23, -1, [&](QPainter& q, QPointF c, int i, double size) {
      const double w = 10 + 14 * size;
      const double sway = 5 * std::sin(c.y() / kHalfH * 2 * kPi + i);
      // Hearts are 10 to 24 pixels wide, and the box is centred on the swaying position. The sway
      // makes one full wave per picture height, which keeps a heart and its wrapped copies in
      // line.
      const QRectF box(c.x() + sway - w / 2, c.y() - w / 2, w, w * 0.9);
      QLinearGradient g(box.topLeft(), box.bottomRight());
      g.setColorAt(0, colours[i % 4].lighter(130));
      g.setColorAt(1, colours[i % 4]);
      q.setPen(QPen(QColor(255, 255, 255, 200), 1));
      q.setBrush(g);
      q.drawPath(HeartPath(box));
    });
  });
}

QImage Sparkles() {
  const int frames = 4;
  return Strip(kHalfW, kHalfH, frames, [&](QPainter& p, int k) {
    // Restarted for each frame, so that a star keeps its place, phase and size; only k changes the
    // pulse below. The size is drawn in the middle of the radius formula, and moving that call
    // would reshuffle all the stars after it.
    Sequence s(37);
    for (int i = 0; i < 26; ++i) {
      const QPointF c(s.Range(5, kHalfW - 5), s.Range(5, kHalfH - 5));
      const double phase = s.Range(0, 2 * kPi);
      // |sin| repeats after half a turn, and four steps of a quarter of that half turn make
      // exactly one repeat, so the pulse closes with the loop. It runs from 0.25 to 1, so no star
      // vanishes: with phase 0 the frames give 0.25, 0.78, 1 and 0.78.
      const double pulse = 0.25 + 0.75 * std::fabs(std::sin(phase + k * kPi / frames));
      const double r = (4 + 8 * s.Next()) * pulse;
      // The glow goes first and reaches 1.6 times as far as the star, which is then drawn crisp on
      // top. The star's inner radius is only 22 % of the outer one, which makes its four tips thin
      // rays.
      SoftDot(p, c, r * 1.6, QColor(255, 240, 170, 120));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 230, 240));
      p.drawPath(StarPath(c, r, r * 0.22, 4));
    }
  });
}

QImage Bubbles() {
  return Strip(kHalfW, kHalfH, 6, [](QPainter& p, int k) {
    Particles(p, k, 6, 22, 41, -1, [](QPainter& q, QPointF c, int i, double size) {
      // Radii run from 4 to 16 pixels. The gradient is almost clear in the middle, alpha 20, and
      // densest at the rim, alpha 200, so the picture behind shows through and the bubble reads as
      // a thin skin.
      const double r = 4 + 12 * size;
      const QPointF centre = c + QPointF(4 * std::sin(c.y() / kHalfH * 2 * kPi + i), 0);
      QRadialGradient g(centre, r);
      g.setColorAt(0, QColor(180, 230, 255, 20));
      g.setColorAt(0.85, QColor(170, 220, 255, 70));
      g.setColorAt(1, QColor(230, 250, 255, 200));
      q.setPen(QPen(QColor(255, 255, 255, 170), 0.8));
      q.setBrush(g);
      q.drawEllipse(centre, r, r);
      q.setPen(Qt::NoPen);
      q.setBrush(QColor(255, 255, 255, 210));
      // A small highlight at the upper left, placed and sized in proportion to the radius so that
      // it sits in the same spot on small and large bubbles.
      q.drawEllipse(centre + QPointF(-r * 0.4, -r * 0.4), r * 0.22, r * 0.15);
    });
  });
}

QImage Confetti() {
  const QColor colours[] = {QColor(255, 70, 70), QColor(255, 200, 40), QColor(60, 200, 90),
                            QColor(60, 140, 255), QColor(200, 80, 230), QColor(255, 130, 30)};
  return Strip(kHalfW, kHalfH, 6, [&](QPainter& p, int k) {
    Particles(p, k, 6, 60, 53, +1, [&](QPainter& q, QPointF c, int i, double size) {
      // The painter is moved and turned for each piece. Without the save and restore the turns
      // would add up, and the next piece would be placed in the coordinates of this one.
      q.save();
      q.translate(c + QPointF(6 * std::sin(c.y() / kHalfH * 2 * kPi + i), 0));
      // The step is 60, 120 or 180 degrees a frame, depending on i. Over six frames that is one,
      // two or three whole turns, so each piece is back at its start angle of 47 × i degrees when
      // the loop closes.
      q.rotate(i * 47 + k * 60.0 * ((i % 3) + 1));  // whole turns over the loop
      // Mimics a piece of paper tumbling towards and away from the viewer. |cos| repeats every
      // three frames here, twice in the loop. The height below is 3 × (0.3 + squash), between 0.9
      // and 3.9 pixels, so a piece seen edge-on still shows.
      const double squash = std::fabs(std::cos(i + k * kPi / 3));
      q.setPen(Qt::NoPen);
      q.setBrush(colours[i % 6]);
      q.drawRect(QRectF(-3 - 2 * size, -1.5 * (0.3 + squash), 6 + 4 * size, 3 * (0.3 + squash)));
      q.restore();
    });
  });
}

// Rain has its own loop instead of using Particles, because the drops move along a slant and need
// only one wrapped copy. The sequence restarts in each frame, so only the height of a drop
// changes.
QImage Rain() {
  return Strip(kHalfW, kHalfH, 4, [](QPainter& p, int k) {
    Sequence s(67);
    for (int i = 0; i < 90; ++i) {
      // Drops start up to 30 pixels beyond the right edge, because they drift left by 15 % of the
      // way they fall: at the bottom that is 27 pixels, and without the extra width the lower
      // right corner would stay dry.
      const double x = s.Range(0, kHalfW + 30);
      const double y0 = s.Range(0, kHalfH);
      const double size = s.Next();
      const double len = 6 + 10 * size;
      // Each frame moves a drop by 180 × 2 / 4 = 90 pixels, so four frames make two whole laps and
      // the strip closes without a jump.
      double y = std::fmod(y0 + k * kHalfH * 2 / 4.0, kHalfH);
      // A drop reaches only downwards from its top point, so one copy a height above is enough: it
      // supplies the part that has run past the bottom edge. A copy below would lie wholly outside
      // the frame.
      for (double shift : {-kHalfH * 1.0, 0.0}) {
        // The sideways shift uses the same slope, 0.15, as the streak itself, so a drop travels
        // along its own line. Because the shift counts too, the upper copy is 27 pixels further
        // right and lies on that same line.
        const QPointF top(x - (y + shift) * 0.15, y + shift);
        QLinearGradient g(top, top + QPointF(-len * 0.15, len));
        g.setColorAt(0, QColor(200, 220, 255, 0));
        g.setColorAt(1, QColor(225, 238, 255, 235));
        p.setPen(QPen(QBrush(g), 1.2 + 1.2 * size));
        p.drawLine(top, top + QPointF(-len * 0.15, len));
      }
    }
  });
}

// A show of seven bursts in 24 frames: each rocket climbs for two frames, flashes and throws
// out a ring of sparks with streaks that spread, drop and fade over eight frames.
QImage Fireworks() {
  // One entry of the show. start must be at least 2, since the rocket is drawn in the two frames
  // before the flash, and centre is given in the coordinates of a half-size frame.
  struct Burst {
    int start;  // the frame of the flash
    QPointF centre;
    double radius;
    QColor colour;
    QColor second;  // the inner ring
  };
  const Burst bursts[] = {
      {2, {70, 58}, 50, QColor(255, 80, 70), QColor(255, 220, 120)},
      {5, {176, 48}, 54, QColor(90, 190, 255), QColor(220, 245, 255)},
      {8, {122, 70}, 62, QColor(255, 210, 60), QColor(255, 120, 40)},
      {11, {52, 44}, 44, QColor(90, 255, 120), QColor(230, 255, 160)},
      {13, {192, 78}, 48, QColor(240, 90, 255), QColor(255, 200, 250)},
      {15, {112, 42}, 64, QColor(250, 250, 255), QColor(255, 200, 90)},
      {17, {160, 62}, 52, QColor(255, 150, 40), QColor(255, 80, 80)},
  };
  constexpr int kFrames = 24;
  constexpr int kAge = 8;  // frames a burst lasts after its flash
  return Strip(kHalfW, kHalfH, kFrames, [&](QPainter& p, int k) {
    for (const Burst& b : bursts) {
      // Everything about a burst follows from its age in this frame: −2 and −1 are the climb, 0 is
      // the flash and 1 to 7 are the spreading sparks. Any other age draws nothing, so several
      // bursts can overlap in one frame.
      const int age = k - b.start;
      if (age == -2 || age == -1) {  // the rocket: a bright head with a fading trail
        // The rocket stands at 45 % and then 85 % of the way from the lower edge to the centre.
        // For the first burst, centre (70, 58), it starts at (64, 180) and its head is at about
        // (66.7, 125.1) and then (69.1, 76.3).
        const double progress = age == -2 ? 0.45 : 0.85;
        const QPointF from(b.centre.x() - 6, kHalfH);
        const QPointF head = from + (b.centre - from) * progress;
        QLinearGradient trail(from, head);
        trail.setColorAt(0, WithAlpha(b.second, 0));
        trail.setColorAt(1, WithAlpha(b.second, 230));
        p.setPen(QPen(QBrush(trail), 2.2, Qt::SolidLine, Qt::RoundCap));
        // The line begins 40 % along the way to the head, where the gradient has already begun to
        // show, so the trail seems to fade out behind the rocket.
        p.drawLine(from + (head - from) * 0.4, head);
        SoftDot(p, head, 5, QColor(255, 250, 220, 255));
        continue;
      }
      if (age < 0 || age >= kAge) continue;
      const double t = age / double(kAge - 1);
      // Sparks fly out fast and slow down; gravity pulls them down more and more.
      const double spread = 1.0 - std::exp(-1.1 * (age + 0.6));
      // The spread above puts the sparks at about 48 % of their reach in the frame of the flash
      // and at 83 % one frame later, and close to 100 % at the end. The drop grows with the square
      // of the age, from 0 over about 0.6 to 27 pixels at age 7.
      const double drop = age * age * 0.55;
      // Full strength up to age 3, then even steps down: about 212 at age 4, 170 at age 5, 127 at
      // age 6 and 85 at age 7. The sparks stay visible to the end instead of reaching 0.
      const int alpha = age < 4 ? 255 : int(255 * (1.0 - (age - 3) / double(kAge - 2)));
      if (age <= 2) {  // the flash and its glow on the sky
        // Over ages 0 to 2 the glow widens from 0.9 to 1.5 times the burst's radius while its
        // alpha falls from 70 over 50 to 30. The age limit above also keeps that alpha from going
        // negative.
        SoftDot(p, b.centre, b.radius * (0.9 + 0.3 * age), WithAlpha(b.colour, 70 - age * 20));
        if (age == 0) SoftDot(p, b.centre, 16, QColor(255, 255, 240, 255));
      }
      // Seeded from the burst's start and not from the frame, so each ray keeps its angle and
      // reach while it flies; a seed with k in it would make the sparks jump about. Different
      // starts give the bursts different shapes.
      Sequence s(static_cast<uint32_t>(b.start * 131 + 7));
      const int rays = 26;
      for (int ray = 0; ray < rays; ++ray) {
        // The 26 rays are spread evenly round the circle, about 14 degrees apart, and each is
        // turned by up to 0.08 radians, or 4.6 degrees, so the ring looks natural but no two rays
        // swap places.
        const double a = ray * 2 * kPi / rays + s.Range(-0.08, 0.08);
        const double reach = b.radius * s.Range(0.85, 1.1);
        // Both rings share the ray's angle and reach. Ring 1 lies at 60 % of the distance, sinks a
        // little less and takes the burst's second colour, which makes a smaller ring inside the
        // first.
        for (int ring = 0; ring < 2; ++ring) {
          const double r = reach * spread * (ring == 0 ? 1.0 : 0.6);
          const QPointF spark = b.centre + QPointF(r * std::cos(a), r * std::sin(a) + drop * (ring == 0 ? 1.0 : 0.8));
          // The spread formula one frame earlier, age − 0.4 instead of age + 0.6, gives the point
          // where the spark came from. At age 0 this is negative, and the clamp to 0 below makes
          // the streak start at the centre instead of on the opposite side.
          const double previous = reach * (1.0 - std::exp(-1.1 * (age - 0.4))) * (ring == 0 ? 1.0 : 0.6);
          const QPointF tail = b.centre + QPointF(std::max(previous, 0.0) * std::cos(a),
                                                  std::max(previous, 0.0) * std::sin(a) + drop * 0.6);
          const QColor colour = ring == 0 ? b.colour : b.second;
          QLinearGradient streak(tail, spark);
          streak.setColorAt(0, WithAlpha(colour, 0));
          streak.setColorAt(1, WithAlpha(colour, alpha * 3 / 4));
          p.setPen(QPen(QBrush(streak), ring == 0 ? 1.8 : 1.3, Qt::SolidLine, Qt::RoundCap));
          p.drawLine(tail, spark);
          // Late sparks twinkle: some go dark in one frame and light up in the next.
          const bool twinkle = t > 0.5 && ((ray + k) % 3 == 0);
          // Twinkling begins at age 4, where t is 4 / 7 and passes one half. In each frame every
          // third ray leaves out its head, and adding k moves the gap on to other rays; the
          // streaks stay, so a dark spark does not break the ring.
          if (!twinkle) {
            SoftDot(p, spark, ring == 0 ? 4.2 : 3.2, WithAlpha(colour, alpha));
            SoftDot(p, spark, 1.6, QColor(255, 255, 255, alpha));
          }
        }
      }
    }
  });
}

// A tall narrow strip in which the balloon climbs once from bottom to top. The parts hang on one
// centre point c, so they move together: the string first, then the body over its upper end, then
// the knot and the highlight.
QImage RisingBalloon() {
  const int w = 100, h = 300, frames = 10;
  return Strip(w, h, frames, [&](QPainter& p, int k) {
    // The centre rises 36 pixels a frame. In frame 0 it is at 250, and the string runs past the
    // lower edge of the 300-pixel frame; in frame 9 it is at −74, with the body above the picture
    // and only the end of the string still in it.
    const double cy = 250 - k * 36.0;
    const double sway = 6 * std::sin(k * 0.9);
    const QPointF c(50 + sway, cy);
    p.setPen(QPen(QColor(240, 240, 240, 220), 1.2));
    QPainterPath string;
    string.moveTo(c + QPointF(0, 42));
    string.cubicTo(c + QPointF(-10, 70), c + QPointF(10, 90), c + QPointF(-2, 120));
    p.setBrush(Qt::NoBrush);
    p.drawPath(string);
    // The gradient's centre lies up and to the left of the balloon's, which puts the light there
    // and leaves the dark red on the lower right side.
    QRadialGradient g(c + QPointF(-10, -14), 46);
    g.setColorAt(0, QColor(255, 140, 140));
    g.setColorAt(0.6, QColor(225, 30, 45));
    g.setColorAt(1, QColor(150, 10, 25));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, 32, 40);
    QPolygonF knot;
    knot << c + QPointF(0, 38) << c + QPointF(-5, 46) << c + QPointF(5, 46);
    p.setBrush(QColor(170, 15, 30));
    p.drawPolygon(knot);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(c + QPointF(-13, -18), 6, 10);
  });
}

// A butterfly of about 110 pixels that flutters along a loop through its 260 × 180 box,
// beating its wings twice a second.
QImage Butterfly() {
  const int w = 260, h = 180, frames = 12;
  return Strip(w, h, frames, [&](QPainter& p, int k) {
    const double phase = k * 2 * kPi / frames;
    // One sine wave sideways and two up and down make a lying figure of eight that closes after 12
    // frames. The centre stays within x 68 to 192 and y 64 to 116, which leaves room for the wings
    // inside the frame.
    const QPointF centre(w / 2 + 62 * std::sin(phase), h / 2 + 26 * std::sin(2 * phase));
    // The value repeats every three frames as 1.0, 0.6, 0.6, and 12 is a multiple of 3, so the
    // loop ends on a whole beat. The floor of 0.2 keeps the wings from ever being scaled to no
    // width at all.
    const double open = 0.2 + 0.8 * std::fabs(std::cos(k * kPi / 3));  // three beats a loop
    p.save();
    p.translate(centre);
    p.rotate(12 * std::cos(phase));  // leans into its turns
    // Soft shadow under the body, as if on the picture.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    // The shadow's width follows the opening of the wings, from about 28 pixels to each side at
    // 0.6 to 42 when they are fully open.
    p.drawEllipse(QPointF(6, 44), 34 * open + 8, 6);
    for (int side : {-1, 1}) {
      p.save();
      // Only a right wing is described; a negative x scale mirrors it for side −1, and the factor
      // open narrows both as they beat. The outlines and veins are narrowed with it. Each side
      // needs its own save and restore, or the second scale would multiply the first.
      p.scale(side * open, 1);
      // Fore wing.
      QPainterPath fore;
      fore.moveTo(2, -6);
      fore.cubicTo(18, -52, 60, -58, 58, -28);
      fore.cubicTo(56, -10, 32, 0, 2, 2);
      QRadialGradient g(QPointF(18, -22), 48);
      g.setColorAt(0, QColor(255, 200, 70));
      g.setColorAt(0.6, QColor(245, 120, 25));
      g.setColorAt(1, QColor(170, 60, 10));
      p.setPen(QPen(QColor(35, 18, 8), 3.2));
      p.setBrush(g);
      p.drawPath(fore);
      // Hind wing.
      QPainterPath hind;
      hind.moveTo(2, 2);
      hind.cubicTo(30, 4, 50, 18, 40, 38);
      hind.cubicTo(30, 54, 10, 40, 2, 16);
      QRadialGradient g2(QPointF(16, 16), 36);
      g2.setColorAt(0, QColor(255, 185, 60));
      g2.setColorAt(1, QColor(200, 80, 15));
      p.setBrush(g2);
      p.drawPath(hind);
      // Black veins and the white spots along the edge.
      p.setPen(QPen(QColor(35, 18, 8, 200), 1.6));
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(4, -4), QPointF(50, -40));
      p.drawLine(QPointF(4, -2), QPointF(54, -20));
      p.drawLine(QPointF(4, 4), QPointF(36, 32));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 252, 240));
      for (QPointF spot : {QPointF(50, -44), QPointF(56, -34), QPointF(56, -22), QPointF(38, 40), QPointF(44, 28)}) {
        p.drawEllipse(spot, 2.6, 2.6);
      }
      // Light on the upper wing.
      p.setBrush(QColor(255, 255, 255, 70));
      p.drawEllipse(QPointF(24, -34), 10, 5);
      p.restore();
    }
    // The body comes after the wings on purpose: the wings begin 2 units from the middle line, and
    // the 8-pixel body covers their roots and the gap between them.
    QLinearGradient body(-4, 0, 4, 0);
    body.setColorAt(0, QColor(20, 12, 6));
    body.setColorAt(0.5, QColor(90, 60, 40));
    body.setColorAt(1, QColor(20, 12, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-4, -26, 8, 58), 4, 4);
    p.drawEllipse(QPointF(0, -28), 5.5, 5.5);
    p.setPen(QPen(QColor(30, 18, 8), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(-2, -31), QPointF(-12, -52));
    p.drawLine(QPointF(2, -31), QPointF(12, -52));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 18, 8));
    p.drawEllipse(QPointF(-12, -52), 2.2, 2.2);
    p.drawEllipse(QPointF(12, -52), 2.2, 2.2);
    p.restore();
  });
}

// Two frames of the same sign, lit and dark, which blink when they alternate. The box and the text
// keep their place in both; only the colours and the glow differ.
QImage OnAirSign() {
  const int w = 120, h = 44;
  return Strip(w, h, 2, [&](QPainter& p, int k) {
    const bool lit = k == 0;
    const QRectF box(3, 3, w - 6, h - 6);
    if (lit) {
      // Four outlines 8, 6, 4 and 2 pixels wide are laid over one another, each with alpha 40.
      // They add up near the line and only the widest reaches the outside, which gives a glow that
      // fades outwards.
      for (int i = 4; i >= 1; --i) {
        p.setPen(QPen(QColor(255, 40, 40, 40), i * 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
      }
    }
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, lit ? QColor(250, 60, 60) : QColor(120, 30, 30));
    g.setColorAt(1, lit ? QColor(190, 20, 20) : QColor(80, 20, 20));
    p.setPen(QPen(QColor(40, 10, 10), 2));
    p.setBrush(g);
    p.drawRoundedRect(box, 8, 8);
    QFont font("DejaVu Sans", 17, QFont::Black);
    p.setFont(font);
    p.setPen(lit ? QColor(255, 250, 240) : QColor(200, 150, 150));
    p.drawText(box, Qt::AlignCenter, "ON AIR");
  });
}

// A card that covers the picture while the user is away: a cup of coffee whose steam rises
// and three dots that light up one after another.
QImage BeRightBack() {
  constexpr int frames = 4;
  return Strip(kFullW, kFullH, frames, [](QPainter& p, int k) {
    const QRectF all(0, 0, kFullW, kFullH);
    QLinearGradient sky(0, 0, kFullW, kFullH);
    sky.setColorAt(0, QColor(40, 52, 110));
    sky.setColorAt(1, QColor(85, 40, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(all);
    // The same seed in every frame, so the blurred lights stand still while the steam and the dots
    // move.
    Sequence s(457);
    for (int i = 0; i < 14; ++i) {  // soft out-of-focus lights
      SoftDot(p, QPointF(s.Range(0, kFullW), s.Range(0, kFullH)), s.Range(18, 50), QColor(255, 255, 255, 26));
    }
    // The cup with its saucer and steam.
    const QPointF cup(240, 128);
    // No pen is set here: the last SoftDot has left the painter without one, and the shadow under
    // the saucer depends on that to have no outline.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(cup + QPointF(4, 52), 70, 12);
    QLinearGradient porcelain(cup.x() - 44, 0, cup.x() + 44, 0);
    porcelain.setColorAt(0, QColor(255, 255, 255));
    porcelain.setColorAt(0.7, QColor(225, 228, 240));
    porcelain.setColorAt(1, QColor(170, 175, 195));
    p.setBrush(porcelain);
    p.setPen(QPen(QColor(120, 125, 150), 1.5));
    p.drawEllipse(cup + QPointF(0, 46), 66, 12);
    QPainterPath body;
    body.moveTo(cup + QPointF(-44, -20));
    body.lineTo(cup + QPointF(44, -20));
    body.cubicTo(cup + QPointF(44, 20), cup + QPointF(30, 44), cup + QPointF(0, 44));
    body.cubicTo(cup + QPointF(-30, 44), cup + QPointF(-44, 20), cup + QPointF(-44, -20));
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(porcelain, 9));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From −100
    // over a span of 200 degrees is the right half and a little more, so both ends of the handle
    // run into the cup.
    p.drawArc(QRectF(cup.x() + 30, cup.y() - 10, 34, 32), -100 * 16, 200 * 16);
    p.setPen(QPen(QColor(120, 125, 150), 1.5));
    p.setBrush(QColor(110, 60, 30));
    p.drawEllipse(cup + QPointF(0, -20), 44, 8);
    p.setPen(QPen(QColor(255, 255, 255, 150), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(cup + QPointF(-32, -6), cup + QPointF(-28, 22));
    for (int i = 0; i < 3; ++i) {  // steam, drifting up over the frames
      const double x = cup.x() - 18 + i * 18;
      // A wisp rises 7 pixels a frame and wraps at 28, so four frames close the loop. The 9 × i
      // spaces the three wisps apart. Since rise stays below 28, the alpha of 150 − 3 × rise used
      // for the pen never drops under 66.
      const double rise = std::fmod(k * 7.0 + i * 9, 28);
      QPainterPath wisp;
      wisp.moveTo(x, cup.y() - 34 - rise);
      wisp.cubicTo(x - 10, cup.y() - 50 - rise, x + 10, cup.y() - 62 - rise, x, cup.y() - 78 - rise);
      p.setPen(QPen(QColor(255, 255, 255, 150 - int(rise * 3)), 4, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawPath(wisp);
    }
    QFont font("DejaVu Sans", 34, QFont::Bold);
    p.setFont(font);
    // The dark copy, 3 pixels right and down, must come first so that the white text lies over its
    // own shadow.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(3, 203, kFullW, 60), Qt::AlignCenter, "Be right back");
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 200, kFullW, 60), Qt::AlignCenter, "Be right back");
    for (int i = 0; i < 3; ++i) {
      // Frame 1 lights the first dot, frame 2 two dots and frame 3 all three. Frame 0 has all
      // three lit as well, so the full row stays for two frames before the count begins again.
      const bool lit = i <= k - 1 || k == 0;
      p.setPen(Qt::NoPen);
      p.setBrush(lit ? QColor(255, 210, 90) : QColor(255, 255, 255, 70));
      p.drawEllipse(QPointF(216 + i * 24, 284), 7, 7);
    }
  });
}

// ---- Filters drawn as overlays ----

// An aged photograph over the live picture: a sepia veil that fades the colours, a soft
// vignette, a worn paper edge, grain that changes from frame to frame, a few scratches and
// specks of dust.
QImage OldPhoto() {
  constexpr int frames = 4;
  return Strip(kFullW, kFullH, frames, [](QPainter& p, int k) {
    const QRectF all(0, 0, kFullW, kFullH);
    p.setPen(Qt::NoPen);
    // Alpha 165 covers about 65 % of the picture, so roughly a third of the live colours still
    // comes through the veil.
    p.setBrush(QColor(175, 130, 75, 165));
    p.drawRect(all);
    // The radius of 300 is exactly the distance from the centre to a corner, the diagonal of 240
    // and 180, so the darkest stop falls on the corners. Inside 35 % of it, 105 pixels, the
    // vignette adds nothing.
    QRadialGradient vignette(all.center(), 300);
    vignette.setColorAt(0.35, QColor(60, 35, 15, 0));
    vignette.setColorAt(0.75, QColor(60, 35, 15, 90));
    vignette.setColorAt(1.0, QColor(45, 25, 10, 210));
    p.setBrush(vignette);
    p.drawRect(all);
    // Grain: a new pattern every frame.
    Sequence grain(static_cast<uint32_t>(401 + k));
    // The 2600 specks of 1.2 pixels are light with a chance of 45 % and dark otherwise. The frame
    // number is part of the seed above, which is what makes the grain flicker while other parts
    // stand still.
    for (int i = 0; i < 2600; ++i) {
      const bool light = grain.Next() < 0.45;
      p.setBrush(light ? QColor(255, 240, 210, 55) : QColor(40, 25, 10, 70));
      p.drawRect(QRectF(grain.Range(0, kFullW), grain.Range(0, kFullH), 1.2, 1.2));
    }
    // Scratches: long and thin, most of them where they were, one that comes and goes.
    Sequence scratch(419);
    for (int i = 0; i < 6; ++i) {
      // The scratches share one fixed seed, so they stay where they are, except the first, which
      // moves on by 37 pixels with each frame.
      const double x = scratch.Range(20, kFullW - 20) + (i == 0 ? k * 37 : 0);
      const double top = scratch.Range(-40, 120), bottom = top + scratch.Range(120, 360);
      // The sixth scratch shows in even frames only. Skipping leaves out its remaining random
      // draws, which changes nothing else because it is the last one; the same test on an earlier
      // scratch would shift all those after it.
      if (i == 5 && k % 2 == 1) continue;
      p.setPen(QPen(QColor(255, 245, 225, i % 2 ? 110 : 80), scratch.Range(0.6, 1.3)));
      QPainterPath line;
      line.moveTo(x, top);
      line.cubicTo(x + scratch.Range(-6, 6), top + (bottom - top) * 0.3, x + scratch.Range(-6, 6),
                   top + (bottom - top) * 0.7, x + scratch.Range(-8, 8), bottom);
      p.drawPath(line);
    }
    p.setPen(Qt::NoPen);
    // k % 2 gives two dust patterns that take turns, a slower and calmer change than the grain
    // with its new pattern in each of the four frames.
    Sequence dust(431 + k % 2);
    for (int i = 0; i < 14; ++i) {
      p.setBrush(i % 3 ? QColor(35, 22, 10, 140) : QColor(255, 245, 225, 130));
      p.drawEllipse(QPointF(dust.Range(0, kFullW), dust.Range(0, kFullH)), dust.Range(0.8, 2.4), dust.Range(0.8, 2.0));
    }
    // The paper's worn white edge and a creased corner.
    QPainterPath paper;
    paper.addRect(all);
    QPainterPath inside;
    Sequence wear(443);
    inside.moveTo(10, 10);
    // The four loops walk clockwise round the picture in steps of 12 pixels, and the random part
    // makes the paper edge between 9 and 12 pixels wide. The seed does not depend on the frame, so
    // the edge does not tremble.
    for (double x = 10; x < kFullW - 10; x += 12) inside.lineTo(x, 9 + wear.Range(0, 3));
    for (double y = 10; y < kFullH - 10; y += 12) inside.lineTo(kFullW - 9 - wear.Range(0, 3), y);
    for (double x = kFullW - 10; x > 10; x -= 12) inside.lineTo(x, kFullH - 9 - wear.Range(0, 3));
    for (double y = kFullH - 10; y > 10; y -= 12) inside.lineTo(9 + wear.Range(0, 3), y);
    inside.closeSubpath();
    p.setBrush(QColor(236, 226, 200, 250));
    // Subtracting the inner outline from the full rectangle leaves just the border, so the aged
    // picture in the middle is not painted over.
    p.drawPath(paper.subtracted(inside));
    p.setPen(QPen(QColor(255, 250, 235, 150), 1.2));
    p.drawLine(QPointF(kFullW - 70, 10), QPointF(kFullW - 10, 58));
  });
}

// ---- Frames ----

QPainterPath BorderPath(const QRectF& outer, const QRectF& inner, double innerRadius) {
  // The hole is taken out of the path itself rather than erased afterwards, so the middle is never
  // touched and stays transparent for the live picture. The result can also serve as a clip, and a
  // radius of 0 gives square inner corners.
  QPainterPath path;
  path.addRect(outer);
  QPainterPath hole;
  hole.addRoundedRect(inner, innerRadius, innerRadius);
  return path.subtracted(hole);
}

QImage GoldFrame() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    const QRectF outer(0, 0, kFullW, kFullH);
    const QRectF inner = outer.adjusted(30, 30, -30, -30);
    QLinearGradient g(0, 0, kFullW, kFullH);
    // Nine stops, dark on even and bright on odd ones, lay four bright bands diagonally across the
    // whole picture. Because the gradient spans the picture and not each side, the bands run on
    // round the corners.
    for (int i = 0; i <= 8; ++i) g.setColorAt(i / 8.0, i % 2 ? QColor(250, 215, 110) : QColor(170, 120, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(BorderPath(outer, inner, 0));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(110, 70, 10), 3));
    // Moved in by half the pen's width of 3, so the whole line lies inside the picture instead of
    // losing its outer half at the edge.
    p.drawRect(outer.adjusted(1.5, 1.5, -1.5, -1.5));
    p.setPen(QPen(QColor(255, 240, 180), 2));
    p.drawRect(outer.adjusted(12, 12, -12, -12));
    p.setPen(QPen(QColor(90, 60, 10), 3));
    p.drawRect(inner);
    // The rosettes sit 15 pixels from both edges, the middle of the 30-pixel moulding, and their
    // radius of 14 keeps them within it.
    for (QPointF c : {QPointF(15, 15), QPointF(kFullW - 15, 15), QPointF(15, kFullH - 15), QPointF(kFullW - 15, kFullH - 15)}) {
      QRadialGradient rg(c, 14);
      rg.setColorAt(0, QColor(255, 250, 200));
      rg.setColorAt(1, QColor(160, 110, 20));
      p.setPen(QPen(QColor(100, 60, 10), 1.5));
      p.setBrush(rg);
      p.drawPath(StarPath(c, 14, 6, 8));
    }
  });
}

QImage WoodenFrame() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    const QRectF outer(0, 0, kFullW, kFullH);
    const QRectF inner = outer.adjusted(26, 26, -26, -26);
    const QPainterPath border = BorderPath(outer, inner, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 72, 36));
    p.drawPath(border);
    // The grain lines run right across the picture, and only this clip holds them to the wood. It
    // replaces the clip that Strip has set, so in a strip with several frames a path used like
    // this would itself have to stay inside its frame.
    p.setClipPath(border);
    Sequence s(71);
    // Each round draws one line across and one down. They start and end at the same height or
    // column and only bend by up to 6 pixels between, as wood grain does. Odd rounds are dark and
    // even ones light.
    for (int i = 0; i < 140; ++i) {
      const double y = s.Range(0, kFullH), x = s.Range(0, kFullW);
      p.setPen(QPen(i % 2 ? QColor(90, 50, 22, 140) : QColor(160, 105, 60, 120), s.Range(0.6, 2.0)));
      QPainterPath grain;
      grain.moveTo(0, y);
      grain.cubicTo(kFullW * 0.3, y + s.Range(-6, 6), kFullW * 0.6, y + s.Range(-6, 6), kFullW, y);
      p.drawPath(grain);
      QPainterPath grainV;
      grainV.moveTo(x, 0);
      grainV.cubicTo(x + s.Range(-6, 6), kFullH * 0.3, x + s.Range(-6, 6), kFullH * 0.6, x, kFullH);
      p.drawPath(grainV);
    }
    // Turns clipping off altogether, Strip's frame clip included, until Strip restores the
    // painter. The lines that follow must therefore stay within the picture on their own.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 32, 12), 3));
    p.drawRect(inner);
    // Four diagonal lines from the outer to the inner corners look like mitre joints. They run at
    // 45 degrees because the border is 26 pixels wide on all sides.
    p.drawLine(QPointF(0, 0), inner.topLeft());
    p.drawLine(QPointF(kFullW, 0), inner.topRight());
    p.drawLine(QPointF(0, kFullH), inner.bottomLeft());
    p.drawLine(QPointF(kFullW, kFullH), inner.bottomRight());
  });
}

QImage FilmStrip() {
  return Strip(kFullW, kFullH, 4, [](QPainter& p, int k) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 18, 20));
    p.drawRect(QRectF(0, 0, kFullW, 44));
    p.drawRect(QRectF(0, kFullH - 44, kFullW, 44));
    p.drawRect(QRectF(0, 0, 10, kFullH));
    p.drawRect(QRectF(kFullW - 10, 0, 10, kFullH));
    p.setBrush(QColor(235, 230, 215));
    for (int i = -1; i < 17; ++i) {
      // The holes are 32 pixels apart and move 8 to the right with each frame, so after four
      // frames each has reached the place of its neighbour and the film seems to run on. Starting
      // at i = −1 brings in a hole from the left: in frame 3 it covers x from 0 to 16.
      const double x = i * 32 + k * 8;
      p.drawRoundedRect(QRectF(x + 8, 12, 16, 20), 3, 3);
      p.drawRoundedRect(QRectF(x + 8, kFullH - 32, 16, 20), 3, 3);
    }
    p.setPen(QColor(240, 170, 40));
    p.setFont(QFont("DejaVu Sans Mono", 8, QFont::Bold));
    // The number counts with the frames, from 12A in frame 0 to 15A in frame 3.
    p.drawText(QPointF(30, kFullH - 36), QString("VIDORRA 400  %1A").arg(12 + k));
  });
}

// Each frame shows the tube in another colour, so the array needs as many entries as the strip has
// frames. The rectangle is the same for the glow, the tube and the white core.
QImage NeonGlow() {
  const QColor colours[] = {QColor(255, 60, 200), QColor(150, 80, 255), QColor(40, 220, 255), QColor(80, 255, 140)};
  return Strip(kFullW, kFullH, 4, [&](QPainter& p, int k) {
    const QRectF box(20, 20, kFullW - 40, kFullH - 40);
    p.setBrush(Qt::NoBrush);
    // Widest and faintest first: pens from 30 down to 5 pixels with alpha from 22 up to 72, so the
    // light gathers towards the tube. The widest reaches 15 pixels outwards, and the inset of 20
    // keeps it clear of the picture's edge.
    for (int i = 6; i >= 1; --i) {
      p.setPen(QPen(WithAlpha(colours[k], 22 + (6 - i) * 10), i * 5.0));
      p.drawRoundedRect(box, 24, 24);
    }
    p.setPen(QPen(colours[k].lighter(160), 4));
    p.drawRoundedRect(box, 24, 24);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
    p.drawRoundedRect(box, 24, 24);
  });
}

QImage HeartBorder() {
  return Strip(kFullW, kFullH, 2, [](QPainter& p, int k) {
    const QColor colours[] = {QColor(235, 40, 90), QColor(255, 120, 170)};
    int index = 0;
    auto heart = [&](double x, double y) {
      // Large and small hearts alternate along the border, and adding k swaps the two sizes in the
      // second frame, so the hearts seem to beat. The colour goes by the index alone and does not
      // change.
      const double size = ((index + k) % 2 == 0) ? 30 : 22;
      const QRectF box(x - size / 2, y - size / 2, size, size * 0.9);
      p.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
      p.setBrush(colours[index % 2]);
      p.drawPath(HeartPath(box));
      ++index;
    };
    // The four loops go clockwise and share one index: 13 hearts along the top, 8 down the right,
    // 13 back along the bottom and 8 up the left. The 42 in all are an even number, so size and
    // colour still alternate where the last heart meets the first. The corners belong to the two
    // long rows, which is why the sides leave out both ends.
    for (int i = 0; i <= 12; ++i) heart(20 + i * (kFullW - 40) / 12.0, 20);
    for (int i = 1; i < 9; ++i) heart(kFullW - 20, 20 + i * (kFullH - 40) / 9.0);
    for (int i = 12; i >= 0; --i) heart(20 + i * (kFullW - 40) / 12.0, kFullH - 20);
    for (int i = 8; i >= 1; --i) heart(20, 20 + i * (kFullH - 40) / 9.0);
  });
}

QImage InstantPhoto() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    const QRectF outer(0, 0, kFullW, kFullH);
    // The margins are 24 pixels at the sides and 22 at the top, but 70 at the bottom, where the
    // window ends at y = 290. The caption has its place in that broad strip, from 292 to 352.
    const QRectF inner(24, 22, kFullW - 48, kFullH - 92);
    p.setPen(Qt::NoPen);
    QLinearGradient g(0, 0, 0, kFullH);
    g.setColorAt(0, QColor(252, 251, 247));
    g.setColorAt(1, QColor(236, 233, 224));
    p.setBrush(g);
    p.drawPath(BorderPath(outer, inner, 0));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 60), 2));
    p.drawRect(inner);
    p.setPen(QColor(40, 60, 130));
    p.setFont(QFont("DejaVu Serif", 24, QFont::Normal, true));
    p.drawText(QRectF(0, kFullH - 68, kFullW, 60), Qt::AlignCenter, "Say cheese!");
  });
}

QImage FrostyWindow() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    // The circles are centred on the picture's corners, so only a quarter of each shows, thick
    // frost in the corner that thins out to nothing 190 pixels away.
    for (QPointF c : {QPointF(0, 0), QPointF(kFullW, 0), QPointF(0, kFullH), QPointF(kFullW, kFullH)}) {
      QRadialGradient g(c, 190);
      g.setColorAt(0, QColor(250, 253, 255, 245));
      g.setColorAt(0.5, QColor(225, 240, 255, 170));
      g.setColorAt(1, QColor(220, 235, 255, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawEllipse(c, 190, 190);
    }
    Sequence s(83);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.4));
    for (int i = 0; i < 26; ++i) {
      // Deals the crystals out to the corners in turn: the lowest bit of the number picks right or
      // left and the next one bottom or top. For i = 3 that is the lower right corner, and dx and
      // dy are measured inwards from its edges.
      const int corner = i % 4;
      const double dx = s.Range(8, 110), dy = s.Range(8, 90);
      const QPointF c(corner % 2 ? kFullW - dx : dx, corner / 2 ? kFullH - dy : dy);
      const double r = s.Range(4, 10);
      // A snow crystal of six arms 60 degrees apart. Each arm has two barbs that leave it at 60 %
      // of its length, 0.8 radians or about 46 degrees to either side, and are 30 % as long as the
      // arm.
      for (int arm = 0; arm < 6; ++arm) {
        const double a = arm * kPi / 3;
        const QPointF tip = c + QPointF(r * std::cos(a), r * std::sin(a));
        p.drawLine(c, tip);
        const QPointF mid = c + QPointF(r * 0.6 * std::cos(a), r * 0.6 * std::sin(a));
        p.drawLine(mid, mid + QPointF(r * 0.3 * std::cos(a + 0.8), r * 0.3 * std::sin(a + 0.8)));
        p.drawLine(mid, mid + QPointF(r * 0.3 * std::cos(a - 0.8), r * 0.3 * std::sin(a - 0.8)));
      }
    }
  });
}

// A plain band along the bottom for the user's name (written on it with the brush, or left
// as a calm band): dark glass with a coloured edge.
QImage NameBanner() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    const QRectF band(0, 286, 340, 50);
    // A band from the left edge to x = 340 and from y = 286 to 336, with only the upper right
    // corner rounded. The path is reused for the shadow, moved by (3, 4), before the glass itself
    // is drawn over it.
    QPainterPath shape;
    shape.moveTo(band.topLeft());
    shape.lineTo(band.right() - 18, band.top());
    shape.quadTo(band.right(), band.top(), band.right(), band.top() + 18);
    shape.lineTo(band.right(), band.bottom());
    shape.lineTo(band.left(), band.bottom());
    shape.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawPath(shape.translated(3, 4));
    QLinearGradient glass(0, band.top(), 0, band.bottom());
    glass.setColorAt(0, QColor(48, 54, 68, 225));
    glass.setColorAt(1, QColor(22, 25, 34, 225));
    p.setBrush(glass);
    p.drawPath(shape);
    p.setBrush(QColor(60, 150, 255));
    p.drawRect(QRectF(band.left(), band.top(), 8, band.height()));
    p.setBrush(QColor(255, 255, 255, 50));
    // The thin light line starts after the 8-pixel blue edge and is 340 − 26 = 314 long, so it
    // ends at 322, just where the rounded corner begins.
    p.drawRect(QRectF(band.left() + 8, band.top(), band.width() - 26, 1.5));
  });
}

// The picture's edges sink softly into the dark; the middle is untouched.
QImage SoftVignette() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    p.scale(1.0, double(kFullH) / kFullW);  // a round gradient, stretched to the picture
    // Worked out on a 480 × 480 square that the scale above presses to a height of 360. The radius
    // is 345.6 and a corner lies 339.4 from the centre, so the corners get almost the full
    // darkness, while the inner 190 units stay clear.
    QRadialGradient g(QPointF(kFullW / 2.0, kFullW / 2.0), kFullW * 0.72);
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(0.55, QColor(0, 0, 0, 0));
    g.setColorAt(0.8, QColor(0, 0, 0, 110));
    g.setColorAt(1, QColor(0, 0, 0, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The height is given as 480 on purpose, because the scaled painter turns it into 360, the
    // full height of the picture.
    p.drawRect(QRectF(0, 0, kFullW, kFullW));
  });
}

// ---- Scenes: opaque pictures with a transparent hole for each quad ----

void CutHole(QPainter& p, const QPolygonF& hole) {
  // Clear mode makes the covered pixels fully transparent whatever the brush colour; a brush is
  // needed only so that something is filled. The restore brings back the normal mode, without
  // which all later drawing would go on erasing. Anything drawn before this call is lost inside
  // the hole, and anything after it lies over the live picture.
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPolygon(hole);
  p.restore();
}

// Corners in the package's stored order: top-left, bottom-left, top-right, bottom-right.
QPolygonF Hole(QPointF tl, QPointF bl, QPointF tr, QPointF br) {
  // Takes the corners in the stored order and puts them into a walk round the outline: top-left,
  // top-right, bottom-right, bottom-left. Joined in the stored order, the sides would cross and
  // the hole would become two triangles.
  QPolygonF polygon;
  polygon << tl << tr << br << bl;
  return polygon;
}

// Fills the whole frame, so it has to be the first thing a scene draws. The stripes are 8 pixels
// wide, one every 24; a stripe colour with alpha 0 leaves the wall plain.
void Wallpaper(QPainter& p, QColor base, QColor stripe) {
  QLinearGradient g(0, 0, 0, kFullH);
  g.setColorAt(0, base.lighter(110));
  g.setColorAt(1, base.darker(120));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRect(QRectF(0, 0, kFullW, kFullH));
  p.setBrush(stripe);
  for (int x = 0; x < kFullW; x += 24) p.drawRect(QRectF(x, 0, 8, kFullH));
}

// A frame moulding around a quad: the quad grown by `width` from its centre.
void Moulding(QPainter& p, const QPolygonF& quad, double width, QColor colour) {
  // The average of the corners serves as the centre, which also works for a quad drawn in
  // perspective. No corner may lie on it, as the distance is used as a divisor below.
  const QPointF centre = (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
  QPolygonF outer;
  for (const QPointF& point : quad) {
    const QPointF d = point - centre;
    const double length = std::hypot(d.x(), d.y());
    // Each corner moves outwards along its diagonal by 1.4 times the width, close to the square
    // root of 2. On a square that moves the sides out by about the width: 10 gives 14 along the
    // diagonal and 9.9 in each direction.
    outer << point + d / length * width * 1.4;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawPolygon(outer.translated(6, 8));
  QLinearGradient g(outer.boundingRect().topLeft(), outer.boundingRect().bottomRight());
  g.setColorAt(0, colour.lighter(150));
  g.setColorAt(0.5, colour);
  g.setColorAt(1, colour.darker(160));
  p.setBrush(g);
  p.setPen(QPen(colour.darker(200), 1.5));
  // Fills the whole grown quad, its middle included, so the caller has to cut the hole afterwards.
  p.drawPolygon(outer);
}

QImage PictureOnTheWall() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    Wallpaper(p, QColor(196, 170, 140), QColor(255, 255, 255, 25));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 60, 40));
    p.drawRect(QRectF(0, kFullH - 36, kFullW, 36));
    p.setBrush(QColor(240, 235, 225));
    p.drawRect(QRectF(0, kFullH - 44, kFullW, 8));
    // The left side of the picture is 230 pixels high and the right side 166, which makes it seem
    // to hang on a wall that leads away to the right.
    const QPolygonF quad = Hole({150, 62}, {150, 292}, {335, 96}, {335, 262});
    Moulding(p, quad, 22, QColor(180, 130, 50));
    // The lamp's light is laid over the wall and the moulding but before the hole is cut, so it
    // does not tint the live picture.
    QRadialGradient lamp(QPointF(242, 20), 150);
    lamp.setColorAt(0, QColor(255, 240, 200, 110));
    lamp.setColorAt(1, QColor(255, 240, 200, 0));
    p.setBrush(lamp);
    p.drawRect(QRectF(0, 0, kFullW, kFullH));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(215, 10, 54, 12), 5, 5);
    CutHole(p, quad);
  });
}

QImage OldTelevision() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    Wallpaper(p, QColor(40, 80, 85), QColor(0, 0, 0, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 45, 30));
    p.drawRect(QRectF(0, 318, kFullW, 42));
    // The aerials are drawn before the cabinet, whose top edge then covers the point at (240, 40)
    // where the two meet.
    p.setPen(QPen(QColor(30, 30, 30), 3));
    p.drawLine(QPointF(240, 40), QPointF(190, 2));
    p.drawLine(QPointF(240, 40), QPointF(300, 4));
    QLinearGradient wood(0, 40, 0, 320);
    wood.setColorAt(0, QColor(150, 95, 50));
    wood.setColorAt(1, QColor(95, 55, 25));
    p.setPen(QPen(QColor(50, 30, 15), 2));
    p.setBrush(wood);
    p.drawRoundedRect(QRectF(50, 38, 380, 284), 22, 22);
    p.setBrush(QColor(35, 30, 28));
    p.drawRoundedRect(QRectF(78, 60, 262, 236), 30, 30);
    p.setBrush(QColor(210, 200, 180));
    p.drawRoundedRect(QRectF(352, 66, 62, 226), 8, 8);
    for (int i = 0; i < 2; ++i) {
      QRadialGradient knob(QPointF(383, 106 + i * 62), 20);
      knob.setColorAt(0, QColor(120, 120, 120));
      knob.setColorAt(1, QColor(30, 30, 30));
      p.setBrush(knob);
      p.drawEllipse(QPointF(383, 106 + i * 62), 19, 19);
    }
    p.setPen(QPen(QColor(60, 50, 40), 2));
    for (int i = 0; i < 6; ++i) p.drawLine(QPointF(362, 220 + i * 10), QPointF(404, 220 + i * 10));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 25, 15));
    p.drawRect(QRectF(80, 322, 24, 20));
    p.drawRect(QRectF(376, 322, 24, 20));
    // The screen has rounded corners, so it is cleared here with a path of its own instead of
    // CutHole, which takes a polygon. There is no pen at this point, set so before the feet, and
    // the erased area gets no extra rim.
    const QRectF screen(92, 72, 234, 212);
    QPainterPath screenPath;
    screenPath.addRoundedRect(screen, 26, 26);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    p.drawPath(screenPath);
    p.restore();
    // The glass over the live picture: scan lines and a dark rim.
    p.setClipPath(screenPath);
    p.setPen(QPen(QColor(0, 0, 0, 45), 1));
    // From here on all is drawn after the cut with low alpha and clipped to the screen: the pixels
    // stay mostly transparent, and the live picture shows through a dark line every 3 pixels.
    for (int y = 72; y < 284; y += 3) p.drawLine(QPointF(92, y), QPointF(326, y));
    // The darkening begins at 55 % of the radius of 150, about 82 pixels from the middle, and
    // grows towards the corners, like the curved glass of an old tube.
    QRadialGradient rim(screen.center(), 150);
    rim.setColorAt(0.55, QColor(0, 0, 0, 0));
    rim.setColorAt(1, QColor(0, 0, 0, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawRect(screen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QRectF(100, 76, 150, 60));
  });
}

QImage NewspaperFrontPage() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(244, 239, 224));
    p.drawRect(QRectF(0, 0, kFullW, kFullH));
    p.setPen(QColor(20, 20, 20));
    p.setFont(QFont("DejaVu Serif", 26, QFont::Bold));
    p.drawText(QRectF(0, 4, kFullW, 40), Qt::AlignCenter, "The Daily Vidorra");
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.drawLine(QPointF(16, 48), QPointF(kFullW - 16, 48));
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.drawLine(QPointF(16, 66), QPointF(kFullW - 16, 66));
    p.setFont(QFont("DejaVu Sans", 7));
    p.drawText(QRectF(16, 49, kFullW - 32, 16), Qt::AlignVCenter | Qt::AlignLeft, "LATE EDITION");
    p.drawText(QRectF(16, 49, kFullW - 32, 16), Qt::AlignVCenter | Qt::AlignRight, "PRICE 1.00");
    p.setFont(QFont("DejaVu Serif", 17, QFont::Black));
    p.drawText(QRectF(16, 70, kFullW - 32, 30), Qt::AlignLeft | Qt::AlignVCenter, "LOCAL STAR GOES LIVE!");
    p.setFont(QFont("DejaVu Sans", 7, QFont::Normal, true));
    p.drawText(QRectF(24, 306, 270, 14), Qt::AlignLeft, "Seen on camera today: our front-page face.");
    // Columns of text.
    Sequence s(97);
    p.setPen(QPen(QColor(90, 90, 90), 2.2));
    // Stands in for printed text: one line every 7 pixels, and with a chance of 12 % a shorter one
    // of 30 to 70 % of the width, which looks like the end of a paragraph. The pen must be set
    // before the call.
    auto column = [&](double x, double top, double bottom, double width) {
      for (double y = top; y < bottom; y += 7) {
        const double length = (s.Next() < 0.12) ? width * s.Range(0.3, 0.7) : width;
        p.drawLine(QPointF(x, y), QPointF(x + length, y));
      }
    };
    p.setFont(QFont("DejaVu Serif", 9, QFont::Bold));
    p.setPen(QColor(20, 20, 20));
    p.drawText(QRectF(314, 104, 150, 14), Qt::AlignLeft, "Webcam craze grows");
    // The headline above needed another pen colour, so the grey pen for the text lines is set
    // again here.
    p.setPen(QPen(QColor(90, 90, 90), 2.2));
    column(314, 126, 346, 70);
    column(394, 126, 346, 70);
    column(24, 326, 350, 270);
    const QPolygonF quad = Hole({24, 104}, {24, 300}, {296, 104}, {296, 300});
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(quad);
    // The outline is 2 pixels wide and centred on the quad's edge, so one pixel of it lies inside.
    // Cutting one pixel further in leaves the line whole.
    CutHole(p, quad.boundingRect().adjusted(1, 1, -1, -1));
    // Printed look over the photograph: a faint dot screen.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 35, 25, 34));
    for (int y = 106; y < 298; y += 4) {
      // Every other row starts 2 pixels further right, half the spacing of 4: y = 106 gives 26, an
      // even number and no shift, y = 110 gives 27 and a shift. The staggered dots look like
      // newsprint.
      for (int x = 26 + (y / 4 % 2) * 2; x < 294; x += 4) p.drawEllipse(QPointF(x, y), 0.9, 0.9);
    }
  });
}

QImage GalleryWall() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    // The stripe colour has alpha 0, so this wall has no stripes.
    Wallpaper(p, QColor(222, 222, 216), QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 120, 90));
    p.drawRect(QRectF(0, 300, kFullW, 60));
    p.setBrush(QColor(120, 95, 70));
    for (int x = 0; x < kFullW; x += 60) p.drawRect(QRectF(x, 300, 2, 60));
    // Three separate holes of different sizes, given as left, middle and right. Their corners lie
    // in the finished picture, so whatever places the live picture in them has to use the same
    // numbers.
    const QPolygonF left = Hole({36, 86}, {36, 216}, {166, 86}, {166, 216});
    const QPolygonF middle = Hole({194, 56}, {194, 236}, {326, 56}, {326, 236});
    const QPolygonF right = Hole({354, 96}, {354, 206}, {450, 96}, {450, 206});
    Moulding(p, left, 10, QColor(40, 40, 40));
    Moulding(p, middle, 14, QColor(190, 150, 60));
    Moulding(p, right, 10, QColor(245, 245, 245));
    p.setBrush(QColor(250, 250, 245));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (double x : {86.0, 246.0, 388.0}) p.drawRect(QRectF(x, 250, 30, 14));
    // All three cuts come last. A moulding also casts a shadow to its lower right, and cutting
    // earlier would let later drawing fall into a finished hole.
    CutHole(p, left);
    CutHole(p, middle);
    CutHole(p, right);
  });
}

// A comic's sound word: heavy slanted letters with a black shadow, centred in box.
void SoundWord(QPainter& p, const QRectF& box, const char* word, int points, const QColor& colour) {
  QFont font("DejaVu Sans", points, QFont::Black);
  font.setItalic(true);
  p.setFont(font);
  p.setPen(QColor(20, 20, 20));
  // The black copy goes 2 pixels right and down and is drawn first, so the coloured letters lie on
  // top of it.
  p.drawText(box.translated(2, 2), Qt::AlignCenter, word);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, word);
}

// A comic-book page: the live picture in the main panel under a dot screen, with a caption,
// a speech bubble, and two small panels with sound words beside it.
QImage ComicBook() {
  return Still(kFullW, kFullH, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 246, 232));
    p.drawRect(QRectF(0, 0, kFullW, kFullH));
    // The main panel is only fixed here; it is cut further down, after the two small panels are
    // finished, and its border is drawn after that.
    const QPolygonF quad = Hole({14, 14}, {14, 346}, {326, 14}, {326, 346});
    // Right column: a burst panel and an action panel.
    const QRectF top(338, 14, 128, 160), bottom(338, 186, 128, 160);
    QRadialGradient burstSky(top.center(), 110);
    burstSky.setColorAt(0, QColor(255, 235, 60));
    burstSky.setColorAt(1, QColor(255, 120, 30));
    p.setBrush(burstSky);
    p.drawRect(top);
    p.setBrush(QColor(230, 30, 40));
    p.setPen(QPen(QColor(20, 20, 20), 3));
    // Twelve tips between radius 60 and 34, turned by 0.12 radians so that the burst does not
    // stand quite upright. The word then goes over it.
    p.drawPath(StarPath(top.center(), 60, 34, 12, 0.12));
    SoundWord(p, top, "POW!", 26, QColor(255, 250, 210));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 150, 230));
    p.drawRect(bottom);
    p.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 9; ++i) {  // speed lines
      const double y = bottom.top() + 20 + i * 15;
      // The left ends take three different positions and the right ends two, so the nine lines
      // look uneven without any random numbers.
      p.drawLine(QPointF(bottom.left() + 10 + (i % 3) * 12, y), QPointF(bottom.right() - 30 + (i % 2) * 14, y));
    }
    SoundWord(p, bottom, "ZOOM!", 22, QColor(255, 240, 60));
    // The cut must come before the dots, border, caption and bubble, all of which lie over the
    // live picture and would otherwise be erased with it.
    CutHole(p, quad);
    // Over the photograph: a dot screen and the printed panel borders.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 120, 40));
    for (int y = 16; y < 346; y += 6) {
      // Rows 6 pixels apart, every second one moved by half that spacing: y = 16 gives 16 / 6 = 2,
      // no shift, and y = 22 gives 3, a shift of 3.
      for (int x = 16 + (y / 6 % 2) * 3; x < 326; x += 6) p.drawEllipse(QPointF(x, y), 1.3, 1.3);
    }
    p.setBrush(Qt::NoBrush);
    // Square caps and mitred corners keep the thick panel borders sharp; Qt's default join would
    // bevel their corners.
    p.setPen(QPen(QColor(15, 15, 15), 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolygon(quad);
    p.drawRect(top);
    p.drawRect(bottom);
    // Caption box and speech bubble.
    const QRectF caption(20, 20, 150, 30);
    p.setPen(QPen(QColor(15, 15, 15), 2.5));
    p.setBrush(QColor(255, 230, 90));
    p.drawRect(caption);
    p.setFont(QFont("DejaVu Sans", 11, QFont::Bold));
    p.setPen(QColor(15, 15, 15));
    p.drawText(caption, Qt::AlignCenter, "MEANWHILE...");
    QPainterPath bubble;
    bubble.addEllipse(QRectF(214, 24, 104, 56));
    QPainterPath tail;
    tail.moveTo(244, 72);
    tail.lineTo(222, 104);
    tail.lineTo(264, 76);
    tail.closeSubpath();
    // Joining the tail to the ellipse gives one outline round both. Drawn as two shapes, the
    // border would run between the bubble and its tail.
    bubble = bubble.united(tail);
    p.setPen(QPen(QColor(15, 15, 15), 2.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(bubble);
    p.setFont(QFont("DejaVu Sans", 16, QFont::Black));
    p.drawText(QRectF(214, 24, 104, 56), Qt::AlignCenter, "WOW!");
  });
}

// ---- Faces (square pictures that cover the face rectangle, or larger ones) ----

// Eyes of a face rectangle lie about 40 % down, 30 % in from each side.
constexpr double kEyeY = kFace * 0.40;
// On the 240-pixel face the eyes come to x = 74.4 and 165.6 with the eye line at y = 96. The two
// are mirror images about the middle at 120, which the code below uses when it tells the sides
// apart with x < 120.
constexpr double kEyeL = kFace * 0.31;
constexpr double kEyeR = kFace * 0.69;

// The round counterpart of CutHole, used for eye openings and for the face in the mane. The same
// rule of order holds: what is drawn before is erased inside the ellipse, what comes later stays.
void CutEllipse(QPainter& p, QPointF c, double rx, double ry) {
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(c, rx, ry);
  p.restore();
}

QImage CarnivalMask() {
  return Still(kFace, kFace, [](QPainter& p) {
    // Feathers behind the mask.
    const QColor feathers[] = {QColor(120, 40, 170), QColor(40, 150, 160), QColor(200, 50, 110)};
    // Five feathers fan out from one point at (62, 82), from −40 to 8 degrees in steps of 12. They
    // are drawn upwards from that point, and the mask painted afterwards covers their lower ends.
    for (int i = 0; i < 5; ++i) {
      p.save();
      p.translate(62, 82);
      p.rotate(-40 + i * 12);
      QLinearGradient g(0, 0, 0, -80);
      g.setColorAt(0, feathers[i % 3].darker(130));
      g.setColorAt(1, feathers[i % 3].lighter(140));
      p.setPen(QPen(QColor(255, 255, 255, 120), 1));
      p.setBrush(g);
      p.drawEllipse(QRectF(-9, -82, 18, 80));
      p.restore();
    }
    QPainterPath mask;
    // The outline is symmetrical about x = 120: each point on the right at 120 + d has a partner
    // at 120 − d. A change on one side needs the same change on the other, or the mask will look
    // crooked.
    mask.moveTo(8, 74);
    mask.cubicTo(40, 62, 90, 66, 120, 84);
    mask.cubicTo(150, 66, 200, 62, 232, 74);
    mask.cubicTo(232, 110, 200, 136, 160, 132);
    mask.cubicTo(140, 130, 130, 118, 120, 116);
    mask.cubicTo(110, 118, 100, 130, 80, 132);
    mask.cubicTo(40, 136, 8, 110, 8, 74);
    QLinearGradient g(0, 60, 0, 136);
    g.setColorAt(0, QColor(150, 60, 200));
    g.setColorAt(1, QColor(80, 20, 120));
    p.setPen(QPen(QColor(240, 200, 90), 3));
    p.setBrush(g);
    p.drawPath(mask);
    Sequence s(101);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
      p.setBrush(QColor(255, 220, 120, 200));
      p.drawEllipse(QPointF(s.Range(20, 220), s.Range(74, 122)), 1.2, 1.2);
    }
    p.setBrush(QColor(250, 210, 80));
    p.drawPath(StarPath(QPointF(120, 96), 8, 3, 5));
    for (double x : {kEyeL, kEyeR}) {
      p.setPen(QPen(QColor(240, 200, 90), 3));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(x, kEyeY), 24, 15);
      // The gold rim is 3 pixels wide on a 24 × 15 ellipse, so its inner edge is at 22.5 × 13.5.
      // The opening of 22 × 13 stops just short of that and leaves the rim whole.
      CutEllipse(p, QPointF(x, kEyeY), 22, 13);
    }
  });
}

QImage SuperheroMask() {
  return Still(kFace, kFace, [](QPainter& p) {
    QPainterPath mask;
    // Symmetrical about x = 120 like the other masks; the small dip between 108 and 132 leaves
    // room for the bridge of the nose.
    mask.moveTo(4, 84);
    mask.cubicTo(60, 66, 180, 66, 236, 84);
    mask.lineTo(228, 112);
    mask.cubicTo(200, 128, 150, 126, 132, 118);
    mask.cubicTo(126, 112, 114, 112, 108, 118);
    mask.cubicTo(90, 126, 40, 128, 12, 112);
    mask.closeSubpath();
    QLinearGradient g(0, 70, 0, 126);
    g.setColorAt(0, QColor(220, 30, 40));
    g.setColorAt(1, QColor(130, 10, 20));
    p.setPen(QPen(QColor(40, 0, 0), 3));
    p.setBrush(g);
    p.drawPath(mask);
    // Ribbon ends beside the head.
    p.setBrush(QColor(180, 20, 30));
    QPolygonF left, right;
    left << QPointF(8, 92) << QPointF(0, 150) << QPointF(18, 106);
    right << QPointF(232, 92) << QPointF(240, 150) << QPointF(222, 106);
    p.drawPolygon(left);
    p.drawPolygon(right);
    for (double x : {kEyeL, kEyeR}) {
      p.setPen(QPen(QColor(255, 255, 255), 3));
      p.setBrush(Qt::NoBrush);
      QPainterPath eye;
      // Mirrors the eye shape: x − 22 × dir is the corner next to the nose on both sides, and the
      // outer corner at x + 24 × dir lies 10 pixels higher, which gives the slanted look.
      const double dir = x < 120 ? -1 : 1;
      eye.moveTo(x - 22 * dir, kEyeY + 6);
      eye.quadTo(x, kEyeY - 22, x + 24 * dir, kEyeY - 4);
      eye.quadTo(x + 4 * dir, kEyeY + 14, x - 22 * dir, kEyeY + 6);
      p.drawPath(eye);
      p.save();
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      // Clears the same path that was just outlined. That takes away the inner half of the 3-pixel
      // line and leaves a white rim of about 1.5 pixels round the opening.
      p.drawPath(eye);
      p.restore();
    }
  });
}

// Mode-8 pictures: 240 × 300 with the face rectangle at (60, 80, 120, 120).
constexpr int kWideW = 240;
// These pictures are larger than the face so that horns, a wig or a hat can stand out beyond it.
// Positions on the face are worked out from the rectangle below, not from the picture's size.
constexpr int kWideH = 300;
const QRectF kAnchor(60, 80, 120, 120);

// Covers the face with an opaque head that reaches beyond the face rectangle on every side; unlike
// the other masks it has no eye openings. The order matters: horns and ears first, so the head
// hides their roots, then the features on top of it.
QImage MonsterFace() {
  return Still(kWideW, kWideH, [](QPainter& p) {
    const QColor skin(90, 170, 70);
    // Horns.
    for (int side : {-1, 1}) {
      QPainterPath horn;
      // Everything in the loop is measured from x with the factor side, so one description serves
      // both horns. x is 72 on the left and 168 on the right, and the tips end 56 pixels further
      // out at y = 4.
      const double x = 120 + side * 48;
      horn.moveTo(x - 16 * side, 70);
      horn.cubicTo(x + side * 10, 30, x + side * 40, 20, x + side * 56, 4);
      horn.cubicTo(x + side * 36, 40, x + side * 30, 60, x + side * 18, 84);
      horn.closeSubpath();
      QLinearGradient g(x, 84, x + side * 56, 4);
      g.setColorAt(0, QColor(230, 220, 190));
      g.setColorAt(1, QColor(140, 120, 90));
      p.setPen(QPen(QColor(70, 60, 40), 2));
      p.setBrush(g);
      p.drawPath(horn);
    }
    // Ears.
    p.setPen(QPen(skin.darker(170), 2));
    p.setBrush(skin.darker(115));
    p.drawEllipse(QRectF(18, 120, 40, 56));
    p.drawEllipse(QRectF(182, 120, 40, 56));
    QRadialGradient head(QPointF(120, 130), 130);
    head.setColorAt(0, skin.lighter(130));
    head.setColorAt(1, skin.darker(150));
    p.setBrush(head);
    p.drawEllipse(QRectF(40, 50, 160, 226));
    // Brow ridge.
    p.setBrush(skin.darker(140));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(64, 110, 112, 18), 9, 9);
    // With the rectangle at (60, 80) and 120 pixels in size this gives y = 80 + 50.4 = 130.4, and
    // the eyes below stand at x = 96 and x = 144.
    const double eyeY = kAnchor.y() + kAnchor.height() * 0.42;
    for (double x : {kAnchor.x() + kAnchor.width() * 0.3, kAnchor.x() + kAnchor.width() * 0.7}) {
      QRadialGradient eye(QPointF(x, eyeY), 16);
      eye.setColorAt(0, QColor(255, 250, 120));
      eye.setColorAt(1, QColor(230, 160, 20));
      p.setPen(QPen(QColor(40, 40, 20), 2));
      p.setBrush(eye);
      p.drawEllipse(QPointF(x, eyeY), 16, 13);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(20, 20, 10));
      // A pupil 3.5 wide and 11 high in each direction from its middle is a slit like a cat's.
      p.drawEllipse(QPointF(x, eyeY), 3.5, 11);
    }
    // Nostrils and mouth with fangs.
    p.setBrush(skin.darker(220));
    p.drawEllipse(QPointF(112, 164), 4, 6);
    p.drawEllipse(QPointF(128, 164), 4, 6);
    QPainterPath mouth;
    mouth.moveTo(74, 190);
    // Two curves between the same corners: the first sags deep for the lower lip, the second comes
    // back with a shallower sag, and the area between them is the open mouth. The fangs are drawn
    // afterwards, hanging into it.
    mouth.quadTo(120, 234, 166, 190);
    mouth.quadTo(120, 206, 74, 190);
    p.setBrush(QColor(60, 10, 20));
    p.setPen(QPen(skin.darker(220), 2));
    p.drawPath(mouth);
    p.setPen(QPen(QColor(120, 120, 100), 1));
    p.setBrush(QColor(250, 250, 235));
    for (double x : {92.0, 148.0}) {
      QPolygonF fang;
      fang << QPointF(x - 7, 196) << QPointF(x + 7, 196) << QPointF(x, 216);
      p.drawPolygon(fang);
    }
    // Scar and stitches.
    p.setPen(QPen(skin.darker(200), 2));
    p.drawLine(QPointF(150, 70), QPointF(176, 100));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(154 + i * 6, 80 + i * 6), QPointF(162 + i * 6, 72 + i * 6));
  });
}

QImage ClownFace() {
  return Still(kWideW, kWideH, [](QPainter& p) {
    // Curly wig on both sides and a small hat.
    Sequence s(113);
    for (int side : {-1, 1}) {
      for (int i = 0; i < 26; ++i) {
        // Curls lie 62 to 104 pixels from the middle on each side, so with their radius of 18 they
        // leave the centre of the face free. Both sides draw from one sequence, and so the wig is
        // not an exact mirror image.
        const QPointF c(120 + side * s.Range(62, 104), s.Range(50, 190));
        QRadialGradient g(c, 20);
        g.setColorAt(0, QColor(255, 120, 60));
        g.setColorAt(1, QColor(200, 30, 20));
        p.setPen(QPen(QColor(140, 20, 10), 1));
        p.setBrush(g);
        p.drawEllipse(c, 18, 18);
      }
    }
    QPolygonF hat;
    hat << QPointF(120, 8) << QPointF(96, 74) << QPointF(144, 74);
    p.setPen(QPen(QColor(20, 60, 140), 2));
    p.setBrush(QColor(60, 140, 240));
    p.drawPolygon(hat);
    p.setBrush(QColor(255, 230, 60));
    p.drawEllipse(QPointF(120, 10), 9, 9);
    const double eyeY = kAnchor.y() + kAnchor.height() * 0.42;
    // Painted diamonds around the eyes, the eyes themselves stay visible.
    for (double x : {kAnchor.x() + kAnchor.width() * 0.3, kAnchor.x() + kAnchor.width() * 0.7}) {
      QPolygonF diamond;
      // The white fill has alpha 170, so skin shows faintly through the paint, and the small
      // opening cut afterwards leaves the eye itself uncovered.
      diamond << QPointF(x, eyeY - 30) << QPointF(x + 16, eyeY) << QPointF(x, eyeY + 24) << QPointF(x - 16, eyeY);
      p.setPen(QPen(QColor(30, 30, 120, 220), 2));
      p.setBrush(QColor(255, 255, 255, 170));
      p.drawPolygon(diamond);
      CutEllipse(p, QPointF(x, eyeY), 10, 6);
    }
    // Nose.
    const QPointF nose(120, kAnchor.y() + kAnchor.height() * 0.62);
    QRadialGradient g(nose + QPointF(-5, -5), 20);
    g.setColorAt(0, QColor(255, 120, 120));
    g.setColorAt(1, QColor(200, 0, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(nose, 15, 15);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(nose + QPointF(-5, -6), 4, 3);
    // Big smile.
    QPainterPath smile;
    const double mouthY = kAnchor.y() + kAnchor.height() * 0.82;
    smile.moveTo(76, mouthY - 10);
    smile.quadTo(120, mouthY + 34, 164, mouthY - 10);
    smile.quadTo(120, mouthY + 10, 76, mouthY - 10);
    p.setPen(QPen(QColor(150, 0, 20), 2));
    p.setBrush(QColor(230, 20, 40, 230));
    p.drawPath(smile);
  });
}

QImage SpaceHelmet() {
  // Anchored on twice the face rectangle: the face fills the middle half of the picture.
  return Still(kFace, kFace, [](QPainter& p) {
    const QPointF c(120, 118);
    // Nearly clear in the middle with alpha 10 and denser towards the rim with 140, so the face
    // stays visible and the glass still looks round.
    QRadialGradient glass(c, 112);
    glass.setColorAt(0, QColor(180, 220, 255, 10));
    glass.setColorAt(0.8, QColor(170, 210, 255, 50));
    glass.setColorAt(1, QColor(220, 240, 255, 140));
    p.setPen(QPen(QColor(230, 235, 245, 230), 7));
    p.setBrush(glass);
    p.drawEllipse(c, 108, 108);
    p.setPen(QPen(QColor(255, 255, 255, 170), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Reflections at the upper left: one arc from 100 to 150 degrees and, after a gap, a short one
    // from 160 to 170, counted anticlockwise from three o'clock and given in sixteenths of a
    // degree.
    p.drawArc(QRectF(c.x() - 88, c.y() - 88, 176, 176), 100 * 16, 50 * 16);
    p.drawArc(QRectF(c.x() - 88, c.y() - 88, 176, 176), 160 * 16, 10 * 16);
    // Collar.
    QLinearGradient metal(0, 200, 0, 240);
    metal.setColorAt(0, QColor(230, 230, 235));
    metal.setColorAt(0.5, QColor(150, 155, 165));
    metal.setColorAt(1, QColor(90, 95, 105));
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.setBrush(metal);
    // The helmet's circle ends at y = 226, and the collar from 206 to 238 is painted over its
    // lower part, so the glass seems to stand in the ring.
    p.drawRoundedRect(QRectF(34, 206, 172, 32), 14, 14);
    p.setBrush(QColor(240, 120, 30));
    p.drawRect(QRectF(104, 212, 32, 18));
    // Antenna.
    p.setPen(QPen(QColor(200, 200, 210), 3));
    p.drawLine(QPointF(186, 40), QPointF(206, 6));
    SoftDot(p, QPointF(206, 6), 7, QColor(255, 60, 60, 255));
  });
}

QImage LionMane() {
  return Still(kFace, kFace, [](QPainter& p) {
    const QPointF c(120, 124);
    // Two rings of petals: 18 dark ones first, then 22 lighter ones over them, turned by 0.15
    // radians and sitting a little nearer the middle, so the dark tips show between the light
    // ones.
    for (int ring = 0; ring < 2; ++ring) {
      const int petals = ring ? 22 : 18;
      for (int i = 0; i < petals; ++i) {
        const double a = i * 2 * kPi / petals + ring * 0.15;
        p.save();
        p.translate(c);
        // The angle is turned into degrees because QPainter::rotate expects them. Each petal is
        // drawn along the positive x axis, from 54 or 62 out to 112 or 118 pixels, and the
        // rotation sends it to its place.
        p.rotate(a * 180 / kPi);
        QLinearGradient g(60, 0, 118, 0);
        g.setColorAt(0, ring ? QColor(230, 150, 40) : QColor(170, 90, 20));
        g.setColorAt(1, ring ? QColor(250, 190, 80) : QColor(120, 60, 10));
        p.setPen(QPen(QColor(100, 50, 10), 1));
        p.setBrush(g);
        p.drawEllipse(QRectF(ring ? 54 : 62, -14, ring ? 58 : 56, 28));
        p.restore();
      }
    }
    // Ears.
    p.setPen(QPen(QColor(110, 60, 15), 2));
    p.setBrush(QColor(220, 150, 60));
    p.drawEllipse(QPointF(70, 52), 18, 16);
    p.drawEllipse(QPointF(170, 52), 18, 16);
    p.setBrush(QColor(150, 80, 40));
    p.drawEllipse(QPointF(70, 54), 9, 8);
    p.drawEllipse(QPointF(170, 54), 9, 8);
    // Opens an oval for the face and trims the inner ends of the petals to a smooth edge. The nose
    // and whiskers have to follow this cut, since they lie over the live face.
    CutEllipse(p, c + QPointF(0, -2), 58, 64);
    // Nose and whiskers over the face.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 40, 30));
    QPolygonF nose;
    nose << QPointF(108, 136) << QPointF(132, 136) << QPointF(120, 148);
    p.drawPolygon(nose);
    p.setPen(QPen(QColor(60, 40, 30, 200), 1.2));
    for (int side : {-1, 1}) {
      for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(120 + side * 16, 150 + i * 4), QPointF(120 + side * 52, 144 + i * 8));
      }
    }
  });
}

// ---- Accessories ----
// Each is lit from the top left like the masks: a gradient across the shape, a highlight on
// its upper side and a soft shadow that it casts on the face below and to the right.

// The shape's shadow: a few widening, fading copies below and to the right.
void CastShadow(QPainter& p, const QPainterPath& shape, double offset = 4) {
  // Must be called before the shape itself is painted. With the default offset of 4 the three
  // copies are moved by (5.4, 7), (4.4, 6) and (3.4, 5), each with alpha 22. Where all three
  // overlap they darken by about 24 %, and the single layers at the edge look soft.
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = 3; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 22));
    p.drawPath(shape.translated(offset * 0.6 + i, offset + i));
  }
  p.restore();
}

// A gloss inside the shape: a white ellipse fading out, over the given area of the shape.
void Gloss(QPainter& p, const QPainterPath& shape, const QRectF& area, int alpha = 150) {
  p.save();
  // Intersecting instead of replacing keeps a clip that the caller or Strip has already set. The
  // restore at the end removes only this addition.
  p.setClipPath(shape, Qt::IntersectClip);
  // The radius is half of the longer side. In a long flat area the gloss therefore fades out along
  // its length, while across it the ellipse's own edge ends it.
  QRadialGradient g(area.center(), std::max(area.width(), area.height()) / 2);
  g.setColorAt(0, QColor(255, 255, 255, alpha));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(area);
  p.restore();
}

// A polished metal across from → to: light and dark bands of colour.
QLinearGradient Metal(QPointF from, QPointF to, QColor colour) {
  // The bright stop in the middle, between the plain colour and a darker one, is what reads as a
  // reflection. The direction from → to decides how the bands run, so callers lay it across the
  // shape they fill.
  QLinearGradient g(from, to);
  g.setColorAt(0, colour.lighter(150));
  g.setColorAt(0.35, colour);
  g.setColorAt(0.5, colour.lighter(170));
  g.setColorAt(0.65, colour.darker(120));
  g.setColorAt(1, colour.darker(170));
  return g;
}

// A shape lit from one side: its shadow first (none for 0), then filled with the colours spread
// evenly from `from` (the lit side) to `to`, and outlined.
void LitShape(QPainter& p, const QPainterPath& shape, QPointF from, QPointF to,
              std::initializer_list<QColor> colours, const QPen& outline, double shadow = 3) {
  if (shadow > 0) CastShadow(p, shape, shadow);
  QLinearGradient g(from, to);
  int i = 0;
  // Three colours land at 0, 0.5 and 1. At least two are needed, because the count less one is the
  // divisor. The counter goes up inside the call, once for each colour.
  for (const QColor& colour : colours) g.setColorAt(i++ / double(colours.size() - 1), colour);
  p.setPen(outline);
  p.setBrush(g);
  p.drawPath(shape);
}

// A cut gem with its sparkle.
void Gem(QPainter& p, QPointF c, double r, QColor colour) {
  // The light comes from the upper left, 35 % of the radius off the middle, and the small white
  // ellipse lies at almost the same spot. Everything scales with r, so the same code serves gems
  // of radius 4.5 to 8.
  QRadialGradient g(c + QPointF(-r * 0.35, -r * 0.35), r * 1.3);
  g.setColorAt(0, colour.lighter(190));
  g.setColorAt(0.5, colour);
  g.setColorAt(1, colour.darker(220));
  p.setPen(QPen(colour.darker(250), 1));
  p.setBrush(g);
  p.drawEllipse(c, r, r);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawEllipse(c + QPointF(-r * 0.35, -r * 0.4), r * 0.28, r * 0.2);
}

QImage Glasses() {
  return Still(kFace, kFace, [](QPainter& p) {
    QPainterPath frame;
    for (double x : {kEyeL, kEyeR}) {
      QPainterPath ring;
      ring.addEllipse(QPointF(x, kEyeY + 2), 33, 29);
      QPainterPath hole;
      hole.addEllipse(QPointF(x, kEyeY + 2), 27, 23);
      // Taking the inner ellipse out of the outer one leaves a rim 6 pixels wide, the same width
      // as the stroked bridge and arms below.
      frame.addPath(ring.subtracted(hole));
    }
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath bridge;
    bridge.moveTo(kEyeL + 31, kEyeY - 4);
    bridge.quadTo(120, kEyeY - 17, kEyeR - 31, kEyeY - 4);
    QPainterPath arms;
    arms.moveTo(kEyeL - 32, kEyeY - 4);
    arms.lineTo(2, kEyeY - 10);
    arms.moveTo(kEyeR + 32, kEyeY - 4);
    arms.lineTo(238, kEyeY - 10);
    // The strokes are turned into outlines and joined with the rims to one path. The shadow, the
    // gradient and the edge line then treat the frame as a single piece, with no seams or doubled
    // shadows where the parts meet.
    frame = frame.united(stroker.createStroke(bridge)).united(stroker.createStroke(arms));
    CastShadow(p, frame, 3);
    // The lenses: a faint blue, lighter at the top, with a reflection across.
    for (double x : {kEyeL, kEyeR}) {
      QPainterPath lens;
      // One pixel larger than the opening in the rim, 28 × 24 against 27 × 23. The frame is
      // painted later and covers the surplus, so no gap can show between glass and rim.
      lens.addEllipse(QPointF(x, kEyeY + 2), 28, 24);
      QLinearGradient tint(0, kEyeY - 24, 0, kEyeY + 28);
      tint.setColorAt(0, QColor(230, 245, 255, 70));
      tint.setColorAt(1, QColor(160, 200, 240, 30));
      p.setPen(Qt::NoPen);
      p.setBrush(tint);
      p.drawPath(lens);
      p.save();
      // The slanted reflection is wider than the lens and is held to it by this clip, which the
      // restore takes away before the next lens.
      p.setClipPath(lens);
      p.setBrush(QColor(255, 255, 255, 80));
      QPolygonF streak;
      streak << QPointF(x - 30, kEyeY + 4) << QPointF(x - 4, kEyeY - 26) << QPointF(x + 6, kEyeY - 26)
             << QPointF(x - 20, kEyeY + 4);
      p.drawPolygon(streak);
      p.restore();
    }
    // A glossy dark frame.
    LitShape(p, frame, {0, kEyeY - 32}, {0, kEyeY + 32}, {QColor(90, 70, 60), QColor(35, 25, 22), QColor(15, 10, 8)},
             QPen(QColor(10, 6, 4), 1), 0);
    // The frame above was drawn with shadow 0, since its shadow had to lie under the lenses and
    // was cast before them. These arcs, from 95 to 155 degrees, put the light on the upper left of
    // each rim.
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (double x : {kEyeL, kEyeR}) p.drawArc(QRectF(x - 30, kEyeY - 25, 60, 54), 95 * 16, 60 * 16);
  });
}

QImage Sunglasses() {
  return Still(kFace, kFace, [](QPainter& p) {
    QPainterPath lenses;
    for (double x : {kEyeL, kEyeR}) {
      // Mirrors the lens: x − 32 × dir is the side next to the nose, x + 32 × dir the outer side.
      // The outer side is drawn fuller, so the two lenses lean away from each other.
      const double dir = x < 120 ? -1 : 1;
      QPainterPath lens;
      lens.moveTo(x - 32 * dir, kEyeY - 18);
      lens.lineTo(x + 32 * dir, kEyeY - 18);
      lens.cubicTo(x + 34 * dir, kEyeY + 14, x + 20 * dir, kEyeY + 30, x, kEyeY + 28);
      lens.cubicTo(x - 22 * dir, kEyeY + 26, x - 32 * dir, kEyeY + 6, x - 32 * dir, kEyeY - 18);
      lenses.addPath(lens);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(5);
    QPainterPath bars;
    // Three separate lines, the bridge and the two arms; each moveTo starts a new one so that
    // nothing is drawn across the lenses. Stroked, they become one path for both the shadow and
    // the metal fill.
    bars.moveTo(kEyeL + 30, kEyeY - 16);
    bars.lineTo(kEyeR - 30, kEyeY - 16);
    bars.moveTo(kEyeL - 32, kEyeY - 16);
    bars.lineTo(2, kEyeY - 20);
    bars.moveTo(kEyeR + 32, kEyeY - 16);
    bars.lineTo(238, kEyeY - 20);
    const QPainterPath metal = stroker.createStroke(bars);
    CastShadow(p, lenses.united(metal), 4);
    // Dark lenses that mirror a bright sky at the top.
    QLinearGradient g(0, kEyeY - 18, 0, kEyeY + 28);
    g.setColorAt(0, QColor(70, 90, 130, 250));
    g.setColorAt(0.35, QColor(20, 22, 40, 250));
    g.setColorAt(1, QColor(45, 30, 70, 240));
    // The pen takes a gradient as its brush, so the rim itself shows the gold bands, while the
    // fill below it is the dark glass.
    p.setPen(QPen(Metal(QPointF(0, kEyeY - 20), QPointF(0, kEyeY + 30), QColor(200, 165, 60)), 3.2));
    p.setBrush(g);
    p.drawPath(lenses);
    for (double x : {kEyeL, kEyeR}) {
      p.save();
      p.setClipPath(lenses);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 90));
      QPolygonF streak;
      streak << QPointF(x - 26, kEyeY + 10) << QPointF(x - 8, kEyeY - 18) << QPointF(x + 4, kEyeY - 18)
             << QPointF(x - 16, kEyeY + 12);
      p.drawPolygon(streak);
      p.setBrush(QColor(255, 255, 255, 200));
      p.drawEllipse(QPointF(x + 16, kEyeY - 8), 3, 2);
      p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Metal(QPointF(0, kEyeY - 22), QPointF(0, kEyeY - 10), QColor(200, 165, 60)));
    p.drawPath(metal);
  });
}

// Anchor mode 3 places a picture of a quarter of the face height 60 % down the face.
QImage Moustache() {
  return Still(kFace, 60, [](QPainter& p) {
    QPainterPath m;
    // The right half is drawn first and the left half repeats it mirrored about x = 120: (190, 30)
    // answers to (50, 30) and (224, 22) to (16, 22). Change both halves together.
    m.moveTo(120, 18);
    m.cubicTo(150, 6, 176, 20, 190, 30);
    m.cubicTo(204, 40, 220, 34, 224, 22);
    m.cubicTo(228, 44, 200, 56, 176, 46);
    m.cubicTo(156, 40, 136, 38, 120, 40);
    m.cubicTo(104, 38, 84, 40, 64, 46);
    m.cubicTo(40, 56, 12, 44, 16, 22);
    m.cubicTo(20, 34, 36, 40, 50, 30);
    m.cubicTo(64, 20, 90, 6, 120, 18);
    LitShape(p, m, {0, 10}, {0, 50}, {QColor(120, 78, 45), QColor(75, 45, 22), QColor(40, 22, 10)},
             QPen(QColor(30, 15, 5), 1.5));
    p.save();
    p.setClipPath(m);
    Sequence s(137);
    for (int i = 0; i < 90; ++i) {  // hairs combed out from the middle
      const double x = s.Range(18, 222);
      const double dir = x < 120 ? -1 : 1;
      p.setPen(QPen(i % 3 ? QColor(150, 100, 60, 150) : QColor(25, 12, 4, 160), 1));
      // Each hair runs down and 4 to 9 pixels away from the middle, as dir is −1 on the left and
      // +1 on the right. Hairs that leave the outline are cut off by the clip.
      p.drawLine(QPointF(x, s.Range(14, 30)), QPointF(x + dir * s.Range(4, 9), s.Range(36, 50)));
    }
    p.restore();
    Gloss(p, m, QRectF(70, 10, 100, 18), 90);
  });
}

QImage Beard() {
  return Still(kFace, kFace, [](QPainter& p) {
    QPainterPath beard;
    beard.moveTo(22, 118);
    beard.cubicTo(24, 190, 70, 240, 120, 240);
    beard.cubicTo(170, 240, 216, 190, 218, 118);
    beard.cubicTo(206, 150, 190, 166, 170, 160);
    beard.cubicTo(150, 152, 136, 156, 120, 158);
    beard.cubicTo(104, 156, 90, 152, 70, 160);
    beard.cubicTo(50, 166, 34, 150, 22, 118);
    QPainterPath mouth;
    mouth.addEllipse(QPointF(120, 190), 26, 11);
    // The mouth is taken out of the path instead of being erased later, so the fill, the outline
    // and each clip made from the path leave it open. The ellipse lies wholly inside the beard and
    // becomes a hole in it.
    beard = beard.subtracted(mouth);
    CastShadow(p, beard, 3);
    QRadialGradient g(QPointF(100, 160), 110);
    g.setColorAt(0, QColor(135, 90, 52));
    g.setColorAt(0.7, QColor(85, 52, 26));
    g.setColorAt(1, QColor(45, 26, 12));
    p.setPen(QPen(QColor(40, 22, 10), 1.5));
    p.setBrush(g);
    p.drawPath(beard);
    p.save();
    p.setClipPath(beard);
    Sequence s(131);
    for (int i = 0; i < 320; ++i) {
      const QPointF a(s.Range(20, 220), s.Range(116, 240));
      p.setPen(QPen(i % 2 ? QColor(165, 115, 70, 150) : QColor(35, 20, 8, 150), 1));
      // Hairs fall 9 pixels and spread outwards with the distance from the middle: the second term
      // gives 4 pixels to the right at x = 220 and 4 to the left at x = 20, with up to 3 pixels of
      // chance on top.
      p.drawLine(a, a + QPointF(s.Range(-3, 3) + (a.x() - 120) * 0.04, 9));
    }
    // The chin rounds away from the light; the cheeks catch it.
    QLinearGradient shade(0, 150, 0, 240);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    // The rectangle is larger than the beard; the clip that is still active keeps the shading to
    // the hair.
    p.drawRect(QRectF(0, 110, 240, 130));
    p.restore();
    Gloss(p, beard, QRectF(40, 140, 60, 40), 70);
    Gloss(p, beard, QRectF(150, 140, 50, 36), 50);
  });
}

// Anchor mode 1: the top third of the face.
QImage Sweatband() {
  return Still(kFace, 80, [](QPainter& p) {
    QPainterPath band;
    band.moveTo(0, 22);
    // The upper and lower edge are the same curve 30 pixels apart, bent upwards in the middle to
    // follow a forehead. A quadratic curve goes only half-way to its control point, so the top
    // edge is at 13 in the middle and 22 at the ends.
    band.quadTo(120, 4, 240, 22);
    band.lineTo(240, 52);
    band.quadTo(120, 34, 0, 52);
    band.closeSubpath();
    LitShape(p, band, {0, 10}, {0, 52}, {QColor(255, 90, 100), QColor(225, 30, 45), QColor(140, 10, 22)},
             QPen(QColor(120, 8, 18), 1.5));
    p.save();
    p.setClipPath(band);
    // Terry cloth: rows of small loops.
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 60; ++col) {
        const double x = col * 4 + (row % 2) * 2;
        // The rows bend as well: the square term is 0 in the middle and 18 pixels at x = 0, so the
        // loops sink towards both sides. Odd rows are moved by half the spacing of 4, and the clip
        // removes what lies off the band.
        const double y = 10 + row * 5 + 18 * std::pow((x - 120) / 120.0, 2);
        p.setBrush(row % 2 ? QColor(255, 255, 255, 35) : QColor(80, 0, 10, 45));
        p.drawEllipse(QPointF(x, y), 1.2, 1.2);
      }
    }
    QLinearGradient stripeColour(0, 20, 0, 40);
    stripeColour.setColorAt(0, QColor(255, 255, 255));
    stripeColour.setColorAt(1, QColor(210, 210, 220));
    p.setPen(QPen(QBrush(stripeColour), 5));
    p.setBrush(Qt::NoBrush);
    QPainterPath stripe;
    // The band's upper curve moved down by 15 pixels, half of its height of 30, so the white
    // stripe keeps to the middle all the way across.
    stripe.moveTo(0, 37);
    stripe.quadTo(120, 19, 240, 37);
    p.drawPath(stripe);
    p.restore();
    Gloss(p, band, QRectF(40, 8, 120, 16), 110);
  });
}

// Anchor mode 5: the top quarter of the face.
QImage Tiara() {
  return Still(kFace, 60, [](QPainter& p) {
    QPainterPath tiara;
    tiara.moveTo(30, 52);
    tiara.quadTo(120, 30, 210, 52);
    // The lower edge ran from left to right, so the peaks are added from right to left to keep one
    // continuous outline. The middle peak, i = 3, reaches up to y = 2, the odd ones to 22 and the
    // others to 30.
    for (int i = 6; i >= 0; --i) {
      const double x = 30 + i * 30;
      const double peak = (i == 3) ? 2 : (i % 2 ? 22 : 30);
      // The low point beside each peak lies a fifth of the way from y = 38 to that peak's height:
      // 30.8 next to the middle peak and 36.4 next to those at 30.
      tiara.lineTo(x + 15, 38 - (38 - peak) * 0.2);
      tiara.lineTo(x, peak);
    }
    tiara.closeSubpath();
    CastShadow(p, tiara, 3);
    p.setPen(QPen(QColor(100, 100, 120), 1.5));
    p.setBrush(Metal(QPointF(30, 0), QPointF(210, 56), QColor(200, 205, 220)));
    p.drawPath(tiara);
    // Filigree inside the silver.
    p.setPen(QPen(QColor(120, 120, 140, 170), 1));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 6; ++i) p.drawEllipse(QPointF(45 + i * 30, 44 - (i == 2 || i == 3 ? 4 : 0)), 5, 4);
    const QColor gems[] = {QColor(60, 150, 255), QColor(240, 50, 130), QColor(60, 210, 150)};
    for (int i = 0; i < 7; ++i) {
      const double x = 30 + i * 30;
      // The gems follow the peaks, 12 pixels below the middle one, 6 below the odd ones and 4
      // below the rest. These heights repeat the choice made for the outline, so both must be
      // changed together.
      Gem(p, QPointF(x, (i == 3) ? 14 : (i % 2 ? 28 : 34)), i == 3 ? 8 : 4.5, gems[i % 3]);
    }
    Gloss(p, tiara, QRectF(60, 28, 80, 14), 120);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(StarPath(QPointF(112, 8), 5, 1.2, 4));
  });
}

// Anchor mode 7: the face rectangle moved up by half its height. A hat sits on the hair, about
// half-way down the picture.
constexpr double kCrownLine = kFace * 0.52;

QImage TopHat() {
  return Still(kFace, kFace, [](QPainter& p) {
    // The hat's foot is at y = 124.8, 52 % of the picture. Parts of the hat are placed from that
    // line, so moving the constant shifts the foot, band and brim while the top stays where it is.
    QPainterPath crown;
    crown.moveTo(62, kCrownLine);
    crown.lineTo(56, 6);
    crown.quadTo(120, -4, 184, 6);
    crown.lineTo(178, kCrownLine);
    crown.closeSubpath();
    QPainterPath brim;
    brim.addEllipse(QRectF(20, kCrownLine - 10, 200, 28));
    // The shadow is cast once by crown and brim together. Two separate shadows would darken the
    // area where the shapes overlap twice.
    CastShadow(p, crown.united(brim), 4);
    // Satin: a light band down the left of the crown.
    QLinearGradient g(56, 0, 184, 0);
    g.setColorAt(0, QColor(30, 30, 36));
    g.setColorAt(0.25, QColor(110, 110, 125));
    g.setColorAt(0.4, QColor(40, 40, 48));
    g.setColorAt(1, QColor(10, 10, 12));
    p.setPen(QPen(QColor(5, 5, 5), 2));
    p.setBrush(g);
    p.drawPath(crown);
    // The top, seen a little from above.
    QRadialGradient top(QPointF(100, 2), 70);
    top.setColorAt(0, QColor(90, 90, 105));
    top.setColorAt(1, QColor(20, 20, 24));
    p.setBrush(top);
    p.drawEllipse(QRectF(56, -6, 128, 20));
    // A red band with its own light.
    QLinearGradient band(0, kCrownLine - 24, 0, kCrownLine - 6);
    band.setColorAt(0, QColor(220, 50, 60));
    band.setColorAt(0.5, QColor(160, 20, 30));
    band.setColorAt(1, QColor(90, 8, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    // Lies from 24 to 6 pixels above the foot of the crown and is 118 wide, matching the crown,
    // whose sides lean outwards by only about one pixel over that height.
    p.drawRect(QRectF(61, kCrownLine - 24, 118, 18));
    // The brim: lit on its upper side, in shadow under the crown.
    LitShape(p, brim.subtracted(crown), {0, kCrownLine - 10}, {0, kCrownLine + 18},
             {QColor(90, 90, 100), QColor(25, 25, 30), QColor(8, 8, 10)}, QPen(QColor(5, 5, 5), 2), 0);
    // The brim was painted without the part that overlaps the crown, so the crown stands in front
    // of its far side; its own shadow was already cast with the crown's. The gloss is clipped to
    // the crown and does not touch the brim.
    Gloss(p, crown, QRectF(64, 10, 40, 90), 70);
  });
}

QImage Crown() {
  return Still(kFace, kFace, [](QPainter& p) {
    QPainterPath crown;
    crown.moveTo(44, kCrownLine + 6);
    // Three points at (36, 22), (120, 8) and (204, 22) with valleys at y = 56. The same three
    // coordinates are used again for the gems on the tips further down, so they have to change
    // together.
    crown.lineTo(36, 22);
    crown.lineTo(78, 56);
    crown.lineTo(120, 8);
    crown.lineTo(162, 56);
    crown.lineTo(204, 22);
    crown.lineTo(196, kCrownLine + 6);
    crown.closeSubpath();
    CastShadow(p, crown, 4);
    const QColor gold(225, 170, 35);
    p.setPen(QPen(QColor(120, 80, 0), 2));
    p.setBrush(Metal(QPointF(36, 8), QPointF(204, kCrownLine), gold));
    p.drawPath(crown);
    // The rim, rounded: light on top, dark below.
    QPainterPath rim;
    rim.addRoundedRect(QRectF(40, kCrownLine - 14, 160, 22), 6, 6);
    QLinearGradient r(0, kCrownLine - 14, 0, kCrownLine + 8);
    r.setColorAt(0, QColor(255, 235, 150));
    r.setColorAt(0.5, gold);
    r.setColorAt(1, QColor(140, 90, 10));
    p.setBrush(r);
    p.drawPath(rim);
    const QColor gems[] = {QColor(220, 20, 40), QColor(30, 90, 220), QColor(20, 170, 80)};
    // Five gems from x = 56 to 184, 32 apart and so centred on 120. Their height, 3 above the
    // crown line, is the middle of the 22-pixel rim that starts 14 above it.
    for (int i = 0; i < 5; ++i) Gem(p, QPointF(56 + i * 32, kCrownLine - 3), 7, gems[i % 3]);
    for (QPointF tip : {QPointF(36, 22), QPointF(120, 8), QPointF(204, 22)}) Gem(p, tip, 7, QColor(235, 235, 245));
    Gloss(p, crown, QRectF(60, 40, 60, 40), 110);
  });
}

// Two ears seen from the front on a head band (anchor mode 7); inner is the colour inside.
void EarsOnBand(QPainter& p, const std::function<QPainterPath(int)>& ear, QColor fur, QColor inner,
                const std::function<QPainterPath(int)>& innerEar, QColor band) {
  // ear and innerEar are called with −1 for the left and +1 for the right and return finished
  // paths in picture coordinates. ear is called twice for each side, for the shadow and for the
  // fill, so it must give the same path each time.
  QPainterPath ears;
  for (int side : {-1, 1}) ears.addPath(ear(side));
  // Both shadows are cast before either ear is painted, so that the shadow of one ear cannot fall
  // on the other.
  CastShadow(p, ears, 3);
  for (int side : {-1, 1}) {
    const QPainterPath outer = ear(side);
    QLinearGradient g(outer.boundingRect().topLeft(), outer.boundingRect().bottomRight());
    g.setColorAt(0, fur.lighter(115));
    g.setColorAt(0.6, fur);
    g.setColorAt(1, fur.darker(150));
    p.setPen(QPen(fur.darker(220), 2));
    p.setBrush(g);
    p.drawPath(outer);
    const QPainterPath in = innerEar(side);
    QLinearGradient ig(in.boundingRect().topLeft(), in.boundingRect().bottomLeft());
    ig.setColorAt(0, inner.lighter(120));
    ig.setColorAt(1, inner.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(ig);
    p.drawPath(in);
    Gloss(p, outer, QRectF(outer.boundingRect().left(), outer.boundingRect().top(),
                           outer.boundingRect().width() * 0.5, outer.boundingRect().height() * 0.5), 90);
  }
  QPainterPath arc;
  // Moves to the arc's start first; without it arcTo would draw a line from the path's origin. The
  // arc then runs from 20 to 160 degrees, the upper part of the ellipse, with its highest point 4
  // pixels above the crown line.
  arc.arcMoveTo(QRectF(40, kCrownLine - 4, 160, 70), 20);
  arc.arcTo(QRectF(40, kCrownLine - 4, 160, 70), 20, 140);
  QPainterPathStroker stroker;
  stroker.setWidth(8);
  stroker.setCapStyle(Qt::RoundCap);
  const QPainterPath headband = stroker.createStroke(arc);
  p.setPen(QPen(band.darker(200), 1));
  p.setBrush(Metal(QPointF(0, kCrownLine - 6), QPointF(0, kCrownLine + 14), band));
  // The head band comes last and covers the lower ends of the ears, which otherwise would be seen
  // to end in mid-air.
  p.drawPath(headband);
}

QImage BunnyEars() {
  return Still(kFace, kFace, [](QPainter& p) {
    const auto place = [](int side, const QRectF& box) {
      QPainterPath path;
      path.addEllipse(box);
      // Qt applies the last transform first: the ear, drawn upright with its foot near the origin,
      // is first tilted by 12 degrees away from the middle and then moved to its place 38 pixels
      // to the side. In the other order it would swing round the picture's corner.
      QTransform t;
      t.translate(120 + side * 38, kCrownLine + 4);
      t.rotate(side * 12);
      return t.map(path);
    };
    EarsOnBand(
        p, [&](int side) { return place(side, QRectF(-20, -96, 40, 104)); }, QColor(248, 248, 252),
        QColor(255, 165, 190), [&](int side) { return place(side, QRectF(-10, -84, 20, 80)); },
        QColor(220, 70, 140));
  });
}

QImage CatEars() {
  return Still(kFace, kFace, [](QPainter& p) {
    const auto triangle = [](int side, double scale) {
      QPainterPath path;
      path.moveTo(-34 * scale, 8);
      path.quadTo(-26 * scale, -54 * scale, 6 * scale, -88 * scale);
      path.quadTo(30 * scale, -40 * scale, 36 * scale, 8);
      path.closeSubpath();
      QTransform t;
      t.translate(120 + side * 56, kCrownLine + 4);
      t.rotate(side * 20);
      // Written last and so applied first: the lopsided triangle is mirrored for the left ear
      // before it is tilted and moved. Without this both ears would have their steeper side on the
      // same side.
      t.scale(side, 1);
      return t.map(path);
    };
    EarsOnBand(
        p, [&](int side) { return triangle(side, 1.0); }, QColor(70, 60, 58), QColor(245, 150, 170),
        [&](int side) { return triangle(side, 0.62).translated(0, -6); }, QColor(40, 40, 46));
    // A few light tufts in the ears.
    p.setPen(QPen(QColor(255, 255, 255, 180), 1.2));
    for (int side : {-1, 1}) {
      for (int i = 0; i < 3; ++i) {
        // Drawn after EarsOnBand because they lie on top of the finished ears. Each tuft starts 5
        // pixels further out than the one before and is longer, with all of them leaning away from
        // the middle.
        const QPointF root(120 + side * (54 + i * 5), kCrownLine - 8);
        p.drawLine(root, root + QPointF(side * (5 + i * 2), -18 - i * 4));
      }
    }
  });
}

QImage PirateEyePatch() {
  return Still(kFace, kFace, [](QPainter& p) {
    // The strap runs from above one ear across the brow to behind the other.
    QPainterPath strapLine;
    strapLine.moveTo(2, kEyeY - 44);
    strapLine.quadTo(kEyeR - 10, kEyeY - 52, kEyeR, kEyeY - 6);
    // Starts a second piece of strap on the far side of the patch. Both pieces end beneath the
    // patch, which is painted later and hides the ends.
    strapLine.moveTo(kEyeR + 18, kEyeY + 10);
    strapLine.quadTo(210, kEyeY + 20, 238, kEyeY + 6);
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    stroker.setCapStyle(Qt::RoundCap);
    const QPainterPath strap = stroker.createStroke(strapLine);
    QPainterPath patch;
    patch.moveTo(kEyeR - 30, kEyeY - 16);
    patch.cubicTo(kEyeR - 16, kEyeY - 28, kEyeR + 18, kEyeY - 28, kEyeR + 30, kEyeY - 12);
    patch.cubicTo(kEyeR + 34, kEyeY + 10, kEyeR + 14, kEyeY + 30, kEyeR, kEyeY + 30);
    patch.cubicTo(kEyeR - 18, kEyeY + 30, kEyeR - 34, kEyeY + 8, kEyeR - 30, kEyeY - 16);
    // One shadow for strap and patch together, so that it is not doubled where the strap runs
    // under the patch.
    CastShadow(p, strap.united(patch), 3);
    p.setPen(QPen(QColor(10, 8, 6), 1));
    p.setBrush(Metal(QPointF(0, kEyeY - 50), QPointF(0, kEyeY - 40), QColor(45, 38, 32)));
    p.drawPath(strap);
    // Leather: a dark gradient, stitched along the edge, lit at the top left.
    QRadialGradient g(QPointF(kEyeR - 10, kEyeY - 10), 44);
    g.setColorAt(0, QColor(70, 60, 55));
    g.setColorAt(0.7, QColor(25, 20, 18));
    g.setColorAt(1, QColor(8, 6, 5));
    p.setPen(QPen(QColor(5, 4, 3), 1.5));
    p.setBrush(g);
    p.drawPath(patch);
    QPainterPath stitches = patch;
    QTransform shrink;
    // Read from the bottom up: the eye is moved to the origin, the outline is shrunk to 82 % by 80
    // %, and the eye is moved back. Scaling without the two moves would also pull the seam towards
    // the picture's corner.
    shrink.translate(kEyeR, kEyeY);
    shrink.scale(0.82, 0.8);
    shrink.translate(-kEyeR, -kEyeY);
    p.setPen(QPen(QColor(170, 150, 120, 200), 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shrink.map(stitches));
    Gloss(p, patch, QRectF(kEyeR - 26, kEyeY - 26, 30, 20), 90);
    // A small skull, the pirate's sign.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 225, 210, 230));
    p.drawEllipse(QPointF(kEyeR + 2, kEyeY + 2), 7, 6.5);
    p.drawRect(QRectF(kEyeR - 2.5, kEyeY + 6, 9, 4));
    p.setBrush(QColor(20, 16, 12));
    p.drawEllipse(QPointF(kEyeR - 1, kEyeY + 1.5), 1.8, 2);
    p.drawEllipse(QPointF(kEyeR + 5, kEyeY + 1.5), 1.8, 2);
  });
}

QImage PartyHat() {
  return Still(kFace, kFace, [](QPainter& p) {
    QPolygonF cone;
    cone << QPointF(128, 10) << QPointF(76, kCrownLine + 8) << QPointF(180, kCrownLine + 8);
    QPainterPath clip;
    // One path serves as the hat's shape and as the clip for its pattern. The polygon's last side
    // is not drawn by addPolygon, so closing the path is what gives the outline its third edge.
    clip.addPolygon(cone);
    clip.closeSubpath();
    // Round: lit on the left, in shadow on the right.
    LitShape(p, clip, {76, 0}, {180, 0}, {QColor(70, 170, 255), QColor(40, 130, 240), QColor(10, 50, 150)},
             QPen(QColor(10, 40, 110), 2), 4);
    p.save();
    p.setClipPath(clip);
    p.setPen(QPen(QColor(255, 220, 40), 7));
    // Each stripe climbs 30 pixels from left to right and starts 22 below the one before. The
    // lines reach beyond the cone at both ends, and the clip trims them to its slanting sides.
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(60, 30 + i * 22), QPointF(200, 0 + i * 22));
    p.setPen(Qt::NoPen);
    Sequence s(149);
    // Each dot gets a small highlight one pixel up and to the left. Dots that fall outside the
    // cone are cut off or not seen at all.
    for (int i = 0; i < 12; ++i) {
      const QPointF dot(s.Range(90, 170), s.Range(30, 100));
      p.setBrush(QColor(255, 80, 140));
      p.drawEllipse(dot, 3, 3);
      p.setBrush(QColor(255, 255, 255, 170));
      p.drawEllipse(dot + QPointF(-1, -1), 1, 1);
    }
    QLinearGradient shade(76, 0, 180, 0);  // the curve of the cone over the stripes too
    shade.setColorAt(0, QColor(255, 255, 255, 60));
    shade.setColorAt(0.4, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 110));
    p.setBrush(shade);
    // Covers the stripes and dots with the same light from the left as the cone, so the pattern
    // seems to bend round it. It has to be the last thing drawn inside the clip.
    p.drawRect(QRectF(70, 0, 120, kCrownLine + 10));
    p.restore();
    // Elastic band under the chin is left out; a frilled rim instead.
    p.setPen(QPen(QColor(200, 150, 20), 1));
    p.setBrush(Metal(QPointF(0, kCrownLine + 2), QPointF(0, kCrownLine + 14), QColor(250, 210, 60)));
    p.drawRoundedRect(QRectF(72, kCrownLine + 2, 112, 10), 5, 5);
    // The pompom.
    QRadialGradient pom(QPointF(124, 6), 16);
    pom.setColorAt(0, QColor(255, 200, 225));
    pom.setColorAt(0.6, QColor(255, 90, 160));
    pom.setColorAt(1, QColor(200, 40, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(pom);
    // Centred on the cone's tip at (128, 10) and painted after it, so it hides the point. The
    // gradient is centred 4 pixels up and to the left for the light.
    p.drawEllipse(QPointF(128, 10), 12, 12);
    p.setPen(QPen(QColor(255, 210, 230), 1.6));
    // Ten short threads, 36 degrees apart, run from 8 to 14 pixels from the middle and so stick
    // out 2 pixels beyond the pompom's edge of 12.
    for (int i = 0; i < 10; ++i) {
      const double a = i * kPi / 5;
      p.drawLine(QPointF(128 + 8 * std::cos(a), 10 + 8 * std::sin(a)),
                 QPointF(128 + 14 * std::cos(a), 10 + 14 * std::sin(a)));
    }
  });
}

using Drawer = QImage (*)();
// The ids with their drawing functions; a new picture needs a function above and an entry here to
// be found. The text before the slash becomes a folder when the generator writes the id as a file
// name. Ids must be unique, because the search stops at the first match.
const std::pair<const char*, Drawer> kPictures[] = {
    {"Animations/Falling Snow", FallingSnow},
    {"Animations/Floating Hearts", FloatingHearts},
    {"Animations/Sparkles", Sparkles},
    {"Animations/Bubbles", Bubbles},
    {"Animations/Confetti", Confetti},
    {"Animations/Rain", Rain},
    {"Animations/Fireworks", Fireworks},
    {"Animations/Rising Balloon", RisingBalloon},
    {"Animations/Butterfly", Butterfly},
    {"Animations/On Air Sign", OnAirSign},
    {"Animations/Be Right Back", BeRightBack},
    {"Filters/Old Photo", OldPhoto},
    {"Frames/Gold Frame", GoldFrame},
    {"Frames/Wooden Frame", WoodenFrame},
    {"Frames/Film Strip", FilmStrip},
    {"Frames/Neon Glow", NeonGlow},
    {"Frames/Heart Border", HeartBorder},
    {"Frames/Instant Photo", InstantPhoto},
    {"Frames/Frosty Window", FrostyWindow},
    {"Frames/Name Banner", NameBanner},
    {"Frames/Soft Vignette", SoftVignette},
    {"Scenes/Picture on the Wall", PictureOnTheWall},
    {"Scenes/Old Television", OldTelevision},
    {"Scenes/Newspaper Front Page", NewspaperFrontPage},
    {"Scenes/Gallery Wall", GalleryWall},
    {"Scenes/Comic Book", ComicBook},
    {"Faces/Carnival Mask", CarnivalMask},
    {"Faces/Superhero Mask", SuperheroMask},
    {"Faces/Monster Face", MonsterFace},
    {"Faces/Clown Face", ClownFace},
    {"Faces/Space Helmet", SpaceHelmet},
    {"Faces/Lion Mane", LionMane},
    {"Accessories/Glasses", Glasses},
    {"Accessories/Sunglasses", Sunglasses},
    {"Accessories/Moustache", Moustache},
    {"Accessories/Beard", Beard},
    {"Accessories/Sweatband", Sweatband},
    {"Accessories/Tiara", Tiara},
    {"Accessories/Top Hat", TopHat},
    {"Accessories/Crown", Crown},
    {"Accessories/Bunny Ears", BunnyEars},
    {"Accessories/Party Hat", PartyHat},
    {"Accessories/Cat Ears", CatEars},
    {"Accessories/Pirate Eye Patch", PirateEyePatch},
};

}  // namespace

// Looks for an exact, case-sensitive match from the top of the table and draws the picture anew on
// each call. For an unknown id it returns false and leaves picture as it was, so the caller must
// check the result before using it.
bool DrawEffectPicture(const std::string& id, QImage& picture) {
  for (const auto& [name, draw] : kPictures) {
    if (id == name) {
      picture = draw();
      return true;
    }
  }
  return false;
}

// Gives the ids as copies in the order of the table; each of them is accepted by
// DrawEffectPicture, as both read the same entries.
std::vector<std::string> EffectPictureIds() {
  std::vector<std::string> ids;
  for (const auto& entry : kPictures) ids.emplace_back(entry.first);
  return ids;
}

}  // namespace vidorra::content
