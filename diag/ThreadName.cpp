/*
 * Cuts the name to 15 bytes because pthread_setname_np refuses longer ones outright.
 */
#include "diag/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace vidorra {

void SetThreadName(const char* name) {
  char cut[16] = {};
  std::strncpy(cut, name, sizeof(cut) - 1);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace vidorra
