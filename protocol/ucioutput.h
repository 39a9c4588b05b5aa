// Protocol output: one flushed line at a time, under the I/O mutex that keeps command
// handling and search output apart.
#pragma once

void lockIo();
void unlockIo();
// The formatted text and a line end on standard output, flushed. Cut at 4095 characters.
void writeUciLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
