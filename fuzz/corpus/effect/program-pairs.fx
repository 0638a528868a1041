vertexshader V0(float3 p : POSITION0) %{ void main() { gl_Position = vec4(p, 1.0); } %}
vertexshader V1(float3 p : POSITION0) %{ void main() { gl_Position = vec4(p, 1.0); } %}
vertexshader V2(float3 p : POSITION0) %{ void main() { gl_Position = vec4(p, 1.0); } %}
pixelshader P0 %{ out vec4 c; void main() { c = vec4(1.0); } %}
pixelshader P1 %{ out vec4 c; void main() { c = vec4(1.0); } %}
pixelshader P2 %{ out vec4 c; void main() { c = vec4(1.0); } %}
technique T {
pass { VertexShader = V0; PixelShader = P0; }
pass { VertexShader = V0; PixelShader = P1; }
pass { VertexShader = V0; PixelShader = P2; }
pass { VertexShader = V1; PixelShader = P0; }
pass { VertexShader = V1; PixelShader = P1; }
pass { VertexShader = V1; PixelShader = P2; }
pass { VertexShader = V2; PixelShader = P0; }
pass { VertexShader = V2; PixelShader = P1; }
pass { VertexShader = V2; PixelShader = P2; }
}
