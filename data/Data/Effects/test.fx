// test.fx: the developer's view of paths: the shooter level's paths (the
// setting "splines = 1") and the racing level's splines. A path is a strip
// of thin triangles whose last two corners coincide; drawn as wire frames
// they become a line through the path. Unlit, in the vertex colour, always
// on top.

texture tex0;

technique Wire
{
    pass P0
    {
        FillMode = Wireframe;
        Lighting = false;
        FogEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = false;
        AlphaTestEnable = false;

        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
    }
}
