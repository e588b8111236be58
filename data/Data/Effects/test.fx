// test.fx: the debug material of the racing level's paths. Unlit, the
// vertex colour as it is, drawn as outlines so the path's pieces show as
// lines.

float time;
texture tex0;

technique Debug
{
    pass P0
    {
        Lighting = false;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = None;
        FillMode = Wireframe;

        Texture[0] = <tex0>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
    }
}
