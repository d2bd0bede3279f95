#pragma once
// The busy wheel of the waveform views while they analyse a file.

class QPainter;
class QPoint;

namespace kestrova {

// Twelve spokes around center from radius size / 2 to size; spoke i is grey
// 12 * ((phase + i) mod 12) + 32, so each call with phase + 1 turns the shading one step.
void DrawBusyWheel(QPainter& canvas, const QPoint& center, int size, int phase);

} // namespace kestrova
