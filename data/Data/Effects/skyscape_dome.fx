// skyscape_dome.fx: the sky dome. The vertex colour (the sky's gradient and
// sun glow) times a faint cloud texture; unlit, drawn behind everything and
// writing no depth.

texture tex0;

technique Dome
{
    pass P0
    {
        Lighting = false;
        ZEnable = false;
        ZWriteEnable = false;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;

        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
    }
}
