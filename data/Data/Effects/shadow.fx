// shadow.fx: the racing game's flat shadows, the shadow layer's geometry
// pressed onto the ground by the layer's projection. A half-dark unlit
// colour blended over the ground, without writing depth so that shadows
// lying over each other do not flicker.

float time;

technique Shadow
{
    pass P0
    {
        Lighting = false;
        ZEnable = true;
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        CullMode = None;
        TextureFactor = 0x80000000;

        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = TFactor;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
    }
}
