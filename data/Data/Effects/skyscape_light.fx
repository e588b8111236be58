// skyscape_light.fx: the dome lit by the device's lights, for a caller that
// asks for the sky's alternative look.

texture tex0;

technique LitDome
{
    pass P0
    {
        Lighting = true;
        DiffuseMaterialSource = Color1;
        AmbientMaterialSource = Color1;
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
    }
}
