/*
 * Reads the weather sequence file, which holds a count and then fifteen value lines per entry in a
 * fixed order. Each entry is appended to the list without clearing it, and an unreadable file adds
 * nothing.
 */
#include "engine/sky/Weather.h"

#include "engine/sky/SkyText.h"

void WeatherList::Load(const std::string& name) {
  sky::CPSkyText text(name);
  if (!text.Loaded()) return;
  constexpr int kLinesPerEntry = 15;
  // A damaged count is capped near the lines left divided by fifteen.
  const int count = text.Count(text.LineInt(), kLinesPerEntry, "weather entries");
  for (int i = 0; i < count; ++i) {
    WeatherEntry e;
    e.fadeTime = text.LineFloat();
    e.baseDuration = text.LineFloat();
    e.durationVariance = text.LineFloat();
    e.cloudFieldName = text.LineString();
    e.int5 = text.LineInt();
    e.int6 = text.LineInt();
    e.float7 = text.LineFloat();
    e.float8 = text.LineFloat();
    e.int9 = text.LineInt();
    e.float10 = text.LineFloat();
    e.int11 = text.LineInt();
    e.int12 = text.LineInt();
    e.overcast = text.LineInt();
    e.probability = text.LineFloat();
    e.int15 = text.LineInt();
    entries.push_back(std::move(e));
  }
}
