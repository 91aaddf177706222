// The core device, root of every device tree: it maps the address ranges of its descendants into simulated
// memory and gives them DMA access to it.
#include "sim/common/hw-device.h"
#include "sim/common/sim-core.h"

namespace {

// A long holds every 32-bit size as the number it is, so sizes of 2 GiB and more trace as themselves.
static_assert(sizeof(long) > sizeof(std::uint32_t));

// From now on every processor access to the range reaches the client's io_read and io_write.
void core_attach_address(device_node *me, int level, int space, sim_address addr, std::uint32_t nr_bytes,
                         device_node *client) {
  hw_trace_line(me, "attach - level=%d, space=%d, addr=0x%lx, nr_bytes=%ld, client=%s", level, space,
                static_cast<unsigned long>(addr), static_cast<long>(nr_bytes), client->path);
  sim_core_attach(me->system, nullptr, level, (1u << READ_MAP) | (1u << WRITE_MAP) | (1u << EXEC_MAP),
                  static_cast<std::uint32_t>(space), addr, nr_bytes, 0, client, nullptr);
}

// The address space number names the core map; a space with no map moves nothing.
bool is_core_map(int space) { return space >= 0 && space < NR_CORE_MAPS; }

unsigned core_dma_read(device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes) {
  return is_core_map(space) ? sim_core_read_bytes(me->system, nullptr, space, dest, addr, nr_bytes) : 0;
}

unsigned core_dma_write(device_node *me, const void *source, int space, sim_address addr, unsigned nr_bytes, int) {
  return is_core_map(space) ? sim_core_write_bytes(me->system, nullptr, space, source, addr, nr_bytes) : 0;
}

}  // namespace

void core_device_finish(device_node *me) {
  me->attach_address = core_attach_address;
  me->dma_read = core_dma_read;
  me->dma_write = core_dma_write;
}
