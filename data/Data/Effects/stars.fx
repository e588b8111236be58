// stars.fx: the star field behind a level. Small squares cut from a sheet of
// sixteen star sprites, unlit and unfogged, added onto what is behind them,
// tested against the depth but never writing it, both faces drawn. Colour and
// alpha are the texture's times the vertex colour's.

texture tex0;

technique Additive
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
