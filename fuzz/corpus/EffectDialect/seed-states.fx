shared float4x4 g_m;
float time = 0.5;
float4 tint = {1, 0.5, 0, 1};
bool on = true;
int count = -3;
texture tex0;
/* block */
vertexshader VS { void main() { gl_Position = vec4(0.0); } }
pixelshader PS { out vec4 c; void main() { c = vec4(1.0); } }
technique Fancy {
  pass First {
    ZEnable = FALSE; SrcBlend = SrcAlpha; ColorWriteEnable = Red | Blue;
    FogStart = 2.5; TextureFactor = 0xFF00FF00; ColorArg1[1] = Texture | Complement;
    Texture[1] = <tex0>; AlphaRef = <count>; MinFilter[0] = Linear;
    VertexShader = VS; PixelShader = PS;
  }
  pass { }
}
