// How long this run may wait for FastEcho and the other editors.
#include "store/wait_limit.h"

void set_wait_limit(unsigned) {}
