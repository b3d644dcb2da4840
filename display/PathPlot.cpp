/*
 * Turns taon positions into pixel paths under one fixed view and writes them out as an SVG text. A
 * constructor settles the view and its matrix. Each sample is then turned, projected and appended
 * to its taon's path, and Svg reads the stored pixels without changing them. Since pixels are
 * stored rather than points in space, the view has to be final before the first sample.
 */
#include "display/PathPlot.h"

#include <cstdio>
#include <cstdlib>

#include "core/TextEncoding.h"
#include "display/TaonColours.h"

namespace {

// The shared palette as "#rrggbb" texts.
struct PaletteTexts {
  char text[MaxTaons][8];
  PaletteTexts() {
    for (int i = 0; i < MaxTaons; ++i)
      std::snprintf(text[i], sizeof text[i], "#%06x", static_cast<unsigned>(TaonPalette[i]));
  }
};
const PaletteTexts Palette;

std::string Escape(const std::string& raw) {
  // XML text is UTF-8: a file name that is not becomes U+FFFD where it is not, and so do the
  // two characters XML forbids.
  std::string text = ToValidUtf8(raw);
  // Both sequences are three bytes, like the U+FFFD put in their place, so the search can resume
  // at the same offset without matching its own replacement.
  for (const char* forbidden : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"})
    for (auto at = text.find(forbidden); at != std::string::npos; at = text.find(forbidden, at))
      text.replace(at, 3, "\xEF\xBF\xBD");
  std::string out;
  // Going byte by byte is sound in UTF-8: every byte of a multi-byte character is 0x80 or above,
  // so it matches no case and passes the unsigned test below.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

// A pixel's centre: a one-pixel stroke through it covers that pixel alone instead of blurring
// over two.
std::string Centre(int v) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v) + 0.5);
  return text;
}

}  // namespace

// The defaults go in first because they would overwrite the asked scale and angles.
PathPlot::PathPlot(const PlotView& view) : width_(view.width), height_(view.height) {
  ApplyViewStartupDefaults(view_);
  view_.Scale = view.scale;
  view_.TetaView = view.teta;
  view_.PsiView = view.psi;
  view_.PhiView = view.phi;
  BuildViewMatrix(view_);
  UpdateCentre(view_, width_, height_);
}

// The centre is not recomputed here, so the one in v has to suit width x height already.
PathPlot::PathPlot(const ViewState& v, int width, int height)
    : view_(v), width_(width), height_(height) {
  BuildViewMatrix(view_);
}

const char* PathPlot::Colour(int i) { return Palette.text[(i - 1) % MaxTaons]; }

void PathPlot::Sample(const SimState& s) {
  const int count = s.TaonCount < MaxTaons ? s.TaonCount : MaxTaons;
  for (int i = 1; i <= count; ++i)
    if (s.Present[i]) SampleTaon(s, i);
}

void PathPlot::SampleTaon(const SimState& s, int i) { SamplePoint(i, {s.X[i], s.Y[i], s.Z[i]}); }

void PathPlot::SamplePoint(int i, const Point3& p) {
  Path& path = paths_[i];
  const Point3 turned = TurnPoint(view_, p);
  int px = 0, py = 0;
  // The distance is taken from the picture's middle, in long long so that the subtraction cannot
  // overflow an int.
  const bool drawable = ProjectPoint(view_, turned.x, turned.z, px, py) &&
                        std::abs(static_cast<long long>(px) - width_ / 2) <= PlotFarLimit &&
                        std::abs(static_cast<long long>(py) - height_ / 2) <= PlotFarLimit;
  if (!drawable) {
    path.broken = true;
    return;
  }
  // The part is opened only when a drawable point is at hand, so no part is ever empty and a run
  // of undrawable points makes a single gap.
  if (path.broken) {
    path.parts.emplace_back();
    path.broken = false;
  }
  auto& part = path.parts.back();
  // Only the part's last pixel is compared: A, A, B, A is stored as A, B, A.
  if (!part.empty() && part.back().x == px && part.back().y == py) return;
  part.push_back({px, py});
  ++points_;
}

std::string PathPlot::Svg(const std::string& title) const {
  const std::string w = std::to_string(width_), h = std::to_string(height_);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n<title>" + Escape(title) +
      "</title>\n<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"black\"/>\n";
  std::string labels;
  for (int i = 1; i <= MaxTaons; ++i) {
    const Path& path = paths_[i];
    if (path.parts.empty()) continue;
    const std::string colour = Colour(i);
    svg += "<g id=\"taon-" + std::to_string(i) + "\" fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"1\">\n";
    for (const auto& part : path.parts) {
      if (part.size() < 2) continue;
      svg += "<polyline points=\"";
      for (std::size_t k = 0; k < part.size(); ++k) {
        if (k) svg += ' ';
        svg += Centre(part[k].x) + "," + Centre(part[k].y);
      }
      svg += "\"/>\n";
    }
    svg += "</g>\n";
    // Safe on a non-empty path because every part holds at least one pixel. A last part of one
    // pixel has no polyline but still gets its dot and number.
    const Pixel end = path.parts.back().back();
    const std::string x = Centre(end.x), y = Centre(end.y);
    labels += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"2\" fill=\"" + colour + "\"/>\n";
    labels += "<text x=\"" + std::to_string(end.x + 4) + "\" y=\"" + std::to_string(end.y - 4) +
              "\" fill=\"" + colour + "\" font-family=\"sans-serif\" font-size=\"11\">" +
              std::to_string(i) + "</text>\n";
  }
  // Numbers go over every path, so no later path hides one.
  return svg + labels + "</svg>\n";
}
