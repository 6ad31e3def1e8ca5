// The bokeh DSP library. Every other file of this folder adds operations.
#include "algos/bokeh/sm8250/cdsp_params.h"
#include "algos/comm/cdsp_host.h"
#include "skeleton.h"

extern "C" ZOLVIC_API int zolvic_mc_bokeh_cdsp_skel_handle_invoke(remote_handle64 /*handle*/,
                                                                  uint32_t scalars,
                                                                  remote_arg* args) {
  using namespace zolvic;
  return dsp::Serve({kBokehCdspCallMethod, kAlgoCdspNameBytes}, scalars, args);
}
