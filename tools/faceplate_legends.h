// Every word printed on the faceplate (its text, font and place in faceplate units) and
// the engraved rules between them.
// oeq-faceplate paints the picture's legends from this list alone, and the tests read the
// same list to check that each one stays legible when the editor scales the faceplate
// down (s = width / 2000) and clear of the controls.
#pragma once

#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace oeqtool {

// What a legend labels; the smallest windows need the first three kinds most.
enum class LegendKind {
    KnobCaption, // GAIN, Q, FREQ over a knob or a pair of buttons
    Scale,       // the marks around a knob: 0, -, +, 5 oct, 1/3 and the frequencies
    Button,      // a push button's label and the notes on what its pair selects
    Section,     // the capital caption over a section
    Title,       // the product name
    SmallPrint,  // the title block's lines and the right end's words
};

struct Legend {
    std::string text; // ASCII, except the minus sign of a gain knob's mark
    double x, y;      // anchor, faceplate units; y is the baseline
    double size;      // font size, faceplate units ("Sans", bold or normal weight)
    bool bold;
    int align;    // cvw::LEFT, cvw::CENTRE or cvw::RIGHT on x (by ink extents)
    double gap;   // extra space between letters (spaced capitals, centred); 0: none
    double alpha; // opacity of the paint, 0..1
    LegendKind kind;
};

// A box in faceplate units.
struct FaceBox {
    double x0, y0, x1, y1;
};

// The vertical rules between the faceplate's sections, x in faceplate units, each
// running from y 26 to 214.
constexpr double SECTION_CUT[7] = {174, 394, 736, 1096, 1450, 1710, 1834};
constexpr double SECTION_RULE_Y0 = 26, SECTION_RULE_Y1 = 214;

// The engraved rules: between the sections, under the section captions, under the title
// and under STEREO; each a line from (x0, y0) to (x1, y1), faceplate units.
std::vector<FaceBox> faceplateRules();

// The faceplate's legends, in painting order.
std::vector<Legend> faceplateLegends();

// Where the legend's ink lies, faceplate units (its shadow, 1 unit down and right, aside).
FaceBox legendInk(const Legend& l);

// Height of a capital letter in the legend's font, faceplate units, as the glyphs are
// drawn (grid-fitted to whole units of the 2000 x 240 picture).
double capitalHeight(const Legend& l);

// Paints the legend as silk-screen: light paint over a faint shadow.
void drawLegend(cairo_t* cr, const Legend& l);

} // namespace oeqtool
