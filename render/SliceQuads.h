// One textured quad through a 3-D texture per view axis: c is the constant texture coordinate,
// (a0..a1, b0..b1) the two that vary across the quad, (x0, y0)-(x1, y1) its corners.
#pragma once

void DrawAxialQuad(double c, double a0, double a1, double b0, double b1, double x0, double y0, double x1, double y1);
void DrawCoronalQuad(double c, double a0, double a1, double b0, double b1, double x0, double y0, double x1, double y1);
void DrawSagittalQuad(double c, double a0, double a1, double b0, double b1, double x0, double y0, double x1, double y1);
