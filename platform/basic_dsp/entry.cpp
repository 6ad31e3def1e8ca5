// The basic DSP library. Every other file of this folder adds the operations of one group.
#include "skeleton.h"

extern "C" ZOLVIC_API int zolvic_basic_cdsp_skel_handle_invoke(remote_handle64 /*handle*/,
                                                               uint32_t scalars, remote_arg* args) {
  using namespace zolvic;
  if (scalars == REMOTE_SCALARS_MAKEX(0, kBasicCdspSetClkMethod, 1, 1, 0, 0)) {
    // There is no clock to set.
    return args[0].buffer.bytes == sizeof(CdspWireClock) ? dsp::Answer(args[1], 0)
                                                         : kRemoteBadParameter;
  }
  return dsp::Serve({kBasicCdspCallMethod}, scalars, args);
}
