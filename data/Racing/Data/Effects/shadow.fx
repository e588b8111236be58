// shadow.fx: the racing game's car shadows, a car's shadow picture (tex0,
// the "shadow" name of its description) pressed onto the road under it.
// Black, as opaque as the picture's alpha times a half, so the blob is
// darkest under the middle of the car; unlit and unfogged, tested against
// the depth without writing it, so shadows lying over each other do not
// flicker.

float time;
texture tex0;

technique Shadow
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        ZEnable = true;
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        AlphaTestEnable = false;
        CullMode = None;
        TextureFactor = 0x80000000;

        Texture[0] = <tex0>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = TFactor;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;

        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
    }
}
