// Protocol lines and the I/O mutex.
#include "protocol/ucioutput.h"

#include <cstdarg>
#include <cstdio>
#include <pthread.h>

static pthread_mutex_t ioMutex = PTHREAD_MUTEX_INITIALIZER;

void lockIo() { pthread_mutex_lock(&ioMutex); }

void unlockIo() { pthread_mutex_unlock(&ioMutex); }

void writeUciLine(const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    fputs(buffer, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}
