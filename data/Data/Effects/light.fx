// light.fx: glowing things that give light, the explosions. Unlit and
// unfogged (they are the light), their texture's colour weighted by its
// alpha and added onto what is behind them, so the randomly turned quads of
// one explosion pile up into a brighter core whatever their order. Tested
// against the depth, never writing it; both faces drawn.

texture tex0;

technique Glow
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        ZEnable = true;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        AlphaTestEnable = false;

        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
    }
}
