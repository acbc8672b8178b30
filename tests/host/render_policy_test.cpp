#include <gtest/gtest.h>

#include "render_policy.h"

namespace {

using shell::Compositing;

struct Case {
  bool render_node;
  const char* renderer;
  Compositing expected;
};

TEST(RenderPolicy, AcceleratesOnlyOnARealGpu) {
  const Case cases[] = {
      // The renderers found on machines without a usable GPU.
      {true, "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Software},
      {true, "LLVMPIPE (LLVM 19.1.7, 128 bits)", Compositing::Software},
      {true, "softpipe", Compositing::Software},
      {true, "Software Rasterizer", Compositing::Software},
      {true, "Mesa X11 swrast", Compositing::Software},
      {true, "Google SwiftShader", Compositing::Software},
      {true, "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", Compositing::Software},
      {true, "D3D12 (Microsoft Basic Render Driver)", Compositing::Software},
      {true, "Apple Software Renderer", Compositing::Software},
      // No GL on the display, or no render node at all, whatever the display says.
      {true, "", Compositing::Software},
      {false, "", Compositing::Software},
      {false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::Software},
      // GPUs, including the ones behind a virtual machine's accelerated device.
      {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::Hardware},
      {true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", Compositing::Hardware},
      {true, "NVIDIA GeForce RTX 3060/PCIe/SSE2", Compositing::Hardware},
      {true, "virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", Compositing::Hardware},
      {true, "D3D12 (Intel(R) Iris(R) Xe Graphics)", Compositing::Hardware},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::compositing_for(c.render_node, c.renderer), c.expected)
        << "render node " << c.render_node << ", renderer '" << c.renderer << "'";
}

}  // namespace
