float4 V0(float3 p : POSITION0) : POSITION0 { return float4(p, 1); }
float4 V1(float3 p : POSITION0) : POSITION0 { return float4(p, 1); }
float4 V2(float3 p : POSITION0) : POSITION0 { return float4(p, 1); }
float4 P0() : COLOR { return float4(0, 1, 1, 1); }
float4 P1() : COLOR { return float4(1, 1, 1, 1); }
float4 P2() : COLOR { return float4(2, 1, 1, 1); }
technique T {
pass { VertexShader = compile vs_2_0 V0(); PixelShader = compile ps_2_0 P0(); }
pass { VertexShader = compile vs_2_0 V0(); PixelShader = compile ps_2_0 P1(); }
pass { VertexShader = compile vs_2_0 V0(); PixelShader = compile ps_2_0 P2(); }
pass { VertexShader = compile vs_2_0 V1(); PixelShader = compile ps_2_0 P0(); }
pass { VertexShader = compile vs_2_0 V1(); PixelShader = compile ps_2_0 P1(); }
pass { VertexShader = compile vs_2_0 V1(); PixelShader = compile ps_2_0 P2(); }
pass { VertexShader = compile vs_2_0 V2(); PixelShader = compile ps_2_0 P0(); }
pass { VertexShader = compile vs_2_0 V2(); PixelShader = compile ps_2_0 P1(); }
pass { VertexShader = compile vs_2_0 V2(); PixelShader = compile ps_2_0 P2(); }
}
