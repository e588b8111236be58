// holey_shadow.fx: the flat shadow of a material with holes: the shadow
// layer's half-dark colour where the first texture is solid, nothing where
// it has holes, so a fence throws the shadow of its bars.

float time;
texture tex0;

technique HoleyShadow
{
    pass P0
    {
        Lighting = false;
        ZEnable = true;
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        AlphaTestEnable = true;
        AlphaFunc = Greater;
        AlphaRef = 0x80;
        CullMode = None;
        TextureFactor = 0x80000000;

        Texture[0] = <tex0>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Texture;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
    }
}
