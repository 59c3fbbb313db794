#pragma once

// Whether this processor has the in/out port instructions at all; where it
// has not, the real ports read as empty and nothing is ever requested.
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define SORVENNA_PORT_INSTRUCTIONS 1
#else
#define SORVENNA_PORT_INSTRUCTIONS 0
#endif
