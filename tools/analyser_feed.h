// The editor's spectrum analyser fed from an audio file, for off-screen renders.
#pragma once

#include "editor/analyser.h"
#include "tools/equaliser.h"

#include <string>

namespace oeqtool {

// Plays the mono or stereo file at path through the plugin as a host would (at the
// file's rate, in 512-frame blocks, non-finite samples as silence) and feeds the
// analyser the mono sums of each block's input and output, one 33 ms editor tick at a
// time, for a window `width` pixels wide: the analyser ends as the live editor shows the
// file's last moments. False with a message when the file or the plugin fails.
bool feedAnalyser(Equaliser& eq, const std::string& path, oeqgui::Analyser& a, int width,
                  std::string& err);

} // namespace oeqtool
