// How the room that a store can spare for the reports' lists is shared among them.
#include "store/config_store.h"
#include "store/store_backend.h"

size_t gathering_room(Gathering use) {
  const size_t spare = gathering_budget_bytes();
  switch (use) {
    case Gathering::area_lines:
      return spare;
    // Check area's counting pass notes what it can in a quarter; its batches of
    // lists take three quarters, less what the notes took; the addresses'
    // texts a quarter.
    case Gathering::node_notes:
    case Gathering::address_texts:
      return spare / 4;
    case Gathering::subscriber_lists:
      return spare / 4 * 3;
  }
  return 0;
}
