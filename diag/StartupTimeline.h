#pragma once
// The start-up timeline: when turned on (the verbose log), each step of the start notes one
// log line with the milliseconds since the process began ("start-up: 412 ms: skin loaded"),
// up to the first camera picture in the preview; steps noted after that one are dropped.
// Any thread.

namespace vidorra {

void EnableStartupTimeline(bool on);
bool IsStartupTimelineOn();
// Milliseconds since the process was started (its start time in /proc), or since the first
// call where that cannot be read.
double MillisecondsSinceProcessStart();
// One log line for the step while the timeline is on and the first picture not yet noted.
void NoteStartupStep(const char* step);
// The frame pass has handed its first camera picture to the preview (frame thread): noted,
// and from now on NoteFirstPictureShown counts. Later calls do nothing.
void NoteCameraPictureHandedOver();
// The last step: the preview painted (GUI thread); noted the first time after a camera picture
// was handed over. Later calls do nothing.
void NoteFirstPictureShown();

}  // namespace vidorra
