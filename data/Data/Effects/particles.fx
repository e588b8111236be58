// particles.fx: the game's particles. Squares in world space, unlit and
// unfogged, added onto what is behind them (so their order does not matter),
// tested against the depth but never writing it. The colour is the
// texture's; the alpha is the texture's times the vertex alpha, which a
// fading particle lowers over its lifetime. Both faces are drawn: a particle
// that shrank below size 0 turns its square over.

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
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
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
